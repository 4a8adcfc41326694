// The blend of two morph targets, run for every drawing of an animated mesh,
// and the normalisation of vector arrays that it shares with BuildNormals.
// The vertices are one flat loop over floats that the compiler vectorises
// (this file is built with the flags that allow it, see CMakeLists.txt); the
// normals, which also need a square root and a division each, go four at a
// time through SSE where the build has it, and eight or sixteen at a time
// through AVX2 or AVX-512 where the running processor has them: a square
// root or a division takes about as long at any width, and four at a time
// they cost about as much as the whole blend. The wide paths blend the
// vertices in the same loop as the normals, so that the loads and stores of
// the one overlap the divisions of the other. Every path does the same
// operations in the same order on each float (no fused multiply-add), so the
// results are the same to the bit.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELDT_LERP_AVX2 1
#endif

#include "models/GLVectorFileObjects.h"
#include "models/TargetBlend.h"

static_assert(sizeof(TAffineVector) == 3 * sizeof(float), "vector lists are read as flat float arrays");

namespace {

// out[i] = a[i] + (b[i] - a[i]) * t for count floats.
void BlendFloats(float* __restrict out, const float* __restrict a, const float* __restrict b, int count, float t) {
    for (int i = 0; i < count; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

#if defined(__SSE2__)
// Four vectors held as x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3, scaled to unit
// length as VectorNormalize does it: times 1 / sqrt(x * x + y * y + z * z),
// a vector whose squared length is 0 staying as it is.
inline void NormalizeBlock(__m128 v[3]) {
    __m128 q[3];
    for (int r = 0; r < 3; ++r) q[r] = _mm_mul_ps(v[r], v[r]);
    // Gather the squares by axis.
    const __m128 xx =
        _mm_shuffle_ps(q[0], _mm_shuffle_ps(q[1], q[2], _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 yy = _mm_shuffle_ps(_mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(0, 0, 1, 1)),
                                     _mm_shuffle_ps(q[1], q[2], _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 zz = _mm_shuffle_ps(_mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(1, 1, 2, 2)),
                                     _mm_shuffle_ps(q[2], q[2], _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 lengthSquared = _mm_add_ps(_mm_add_ps(xx, yy), zz);
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(lengthSquared));
    // Lanes of zero length get the factor 1.
    const __m128 nonZero = _mm_cmpneq_ps(lengthSquared, _mm_setzero_ps());
    const __m128 scale = _mm_or_ps(_mm_and_ps(nonZero, inverse), _mm_andnot_ps(nonZero, _mm_set1_ps(1.0f)));
    // Spread the four scales back over the twelve floats.
    v[0] = _mm_mul_ps(v[0], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(1, 0, 0, 0)));
    v[1] = _mm_mul_ps(v[1], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(2, 2, 1, 1)));
    v[2] = _mm_mul_ps(v[2], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(3, 3, 3, 2)));
}
#endif

// One normal blended and scaled back to unit length; a blend of zero length
// (two opposite normals half way) stays zero instead of turning into NaNs.
inline void BlendNormal(float* __restrict out, const float* __restrict a, const float* __restrict b, float t) {
    TAffineVector p;
    for (int k = 0; k < 3; ++k) p[k] = a[k] + (b[k] - a[k]) * t;
    p = VectorNormalize(p);
    for (int k = 0; k < 3; ++k) out[k] = p[k];
}

// BlendNormal for count normals (x, y, z after each other). Where the
// processor has vector instructions, four normals (twelve floats, three
// registers) go at once, with the same operations in the same order, so the
// results are the same to the bit.
void BlendNormals(float* __restrict out, const float* __restrict a, const float* __restrict b, int count, float t) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 vt = _mm_set1_ps(t);
    for (; i + 4 <= count; i += 4) {
        const int first = 3 * i;
        __m128 v[3];
        for (int r = 0; r < 3; ++r) {
            const __m128 va = _mm_loadu_ps(a + first + 4 * r);
            const __m128 vb = _mm_loadu_ps(b + first + 4 * r);
            v[r] = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), vt));
        }
        NormalizeBlock(v);
        for (int r = 0; r < 3; ++r) _mm_storeu_ps(out + first + 4 * r, v[r]);
    }
#endif
    for (; i < count; ++i) BlendNormal(out + 3 * i, a + 3 * i, b + 3 * i, t);
}

#if defined(VELDT_LERP_AVX2)
// The same loops for processors with AVX2, chosen while running (the build
// targets the baseline). No FMA: a fused multiply-add would round once where
// the blend rounds twice.
__attribute__((target("avx2"))) void BlendFloatsAvx2(float* __restrict out, const float* __restrict a,
                                                     const float* __restrict b, int count, float t) {
    for (int i = 0; i < count; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

// Eight vectors held as x0 y0 z0 x1 y1 z1 x2 y2 | z2 x3 .. x5 | y5 z5 .. z7,
// scaled as NormalizeBlock does. The x of vector m sits in lane m * 3 mod 8
// of register m * 3 / 8, and likewise for y and z: no lane holds two of the
// x (or y, or z) values, so two blends gather all eight of them, in the
// lane order 0 3 6 1 4 7 2 5 for x; the y and z values come in the same
// order turned by one and two lanes.
__attribute__((target("avx2"))) inline void NormalizeBlock8(__m256 v[3]) {
    __m256 q[3];
    for (int r = 0; r < 3; ++r) q[r] = _mm256_mul_ps(v[r], v[r]);
    const __m256 xs = _mm256_blend_ps(_mm256_blend_ps(q[0], q[1], 0b10010010), q[2], 0b00100100);
    const __m256 ys = _mm256_blend_ps(_mm256_blend_ps(q[0], q[1], 0b00100100), q[2], 0b01001001);
    const __m256 zs = _mm256_blend_ps(_mm256_blend_ps(q[0], q[1], 0b01001001), q[2], 0b10010010);
    const __m256 xx = xs;
    const __m256 yy = _mm256_permutevar8x32_ps(ys, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0));
    const __m256 zz = _mm256_permutevar8x32_ps(zs, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1));
    const __m256 lengthSquared = _mm256_add_ps(_mm256_add_ps(xx, yy), zz);
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(lengthSquared));
    // Lanes of zero length get the factor 1.
    const __m256 zero = _mm256_cmp_ps(lengthSquared, _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 scale = _mm256_blendv_ps(inverse, _mm256_set1_ps(1.0f), zero);
    // Spread the eight scales (vector m in lane m * 3 mod 8) over the 24 floats.
    v[0] = _mm256_mul_ps(v[0], _mm256_permutevar8x32_ps(scale, _mm256_setr_epi32(0, 0, 0, 3, 3, 3, 6, 6)));
    v[1] = _mm256_mul_ps(v[1], _mm256_permutevar8x32_ps(scale, _mm256_setr_epi32(6, 1, 1, 1, 4, 4, 4, 7)));
    v[2] = _mm256_mul_ps(v[2], _mm256_permutevar8x32_ps(scale, _mm256_setr_epi32(7, 7, 2, 2, 2, 5, 5, 5)));
}

__attribute__((target("avx2"))) void BlendNormalsAvx2(float* __restrict out, const float* __restrict a,
                                                      const float* __restrict b, int count, float t) {
    int i = 0;
    const __m256 vt = _mm256_set1_ps(t);
    for (; i + 8 <= count; i += 8) {
        const int first = 3 * i;
        __m256 v[3];
        for (int r = 0; r < 3; ++r) {
            const __m256 va = _mm256_loadu_ps(a + first + 8 * r);
            const __m256 vb = _mm256_loadu_ps(b + first + 8 * r);
            v[r] = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), vt));
        }
        NormalizeBlock8(v);
        for (int r = 0; r < 3; ++r) _mm256_storeu_ps(out + first + 8 * r, v[r]);
    }
    BlendNormals(out + 3 * i, a + 3 * i, b + 3 * i, count - i, t);
}

// The vertices and normals in one loop, eight of each at a time: the
// normals' square roots and divisions run while the vertices' loads and
// stores do, instead of after them.
__attribute__((target("avx2"))) void BlendTargetsAvx2(const TTargetBlend& blend) {
    const int both = std::min(blend.vertexCount, blend.normalCount);
    const __m256 vt = _mm256_set1_ps(blend.t);
    int i = 0;
    for (; i + 8 <= both; i += 8) {
        const int first = 3 * i;
        for (int r = 0; r < 3; ++r) {
            const __m256 va = _mm256_loadu_ps(blend.vertices1 + first + 8 * r);
            const __m256 vb = _mm256_loadu_ps(blend.vertices2 + first + 8 * r);
            _mm256_storeu_ps(blend.vertices + first + 8 * r, _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), vt)));
        }
        __m256 v[3];
        for (int r = 0; r < 3; ++r) {
            const __m256 va = _mm256_loadu_ps(blend.normals1 + first + 8 * r);
            const __m256 vb = _mm256_loadu_ps(blend.normals2 + first + 8 * r);
            v[r] = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), vt));
        }
        NormalizeBlock8(v);
        for (int r = 0; r < 3; ++r) _mm256_storeu_ps(blend.normals + first + 8 * r, v[r]);
    }
    const int first = 3 * i;
    if (blend.vertexCount > i)
        BlendFloatsAvx2(blend.vertices + first, blend.vertices1 + first, blend.vertices2 + first,
                        3 * (blend.vertexCount - i), blend.t);
    if (blend.normalCount > i)
        BlendNormalsAvx2(blend.normals + first, blend.normals1 + first, blend.normals2 + first, blend.normalCount - i,
                         blend.t);
}

// GCC 12 warns of an uninitialised variable inside its own AVX-512 headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen vectors in three registers, scaled as NormalizeBlock does. The x
// of vector m sits in lane 3 m mod 16 of register 3 m / 16: the lanes of
// the three registers that hold x values do not overlap, so two blends
// gather the sixteen of them (vector 11 j mod 16 in lane j); the y and z
// values come in the same order turned by one and two lanes.
__attribute__((target("avx512f"))) inline void NormalizeBlock16(__m512 v[3]) {
    __m512 q[3];
    for (int r = 0; r < 3; ++r) q[r] = _mm512_mul_ps(v[r], v[r]);
    const __m512 xs = _mm512_mask_blend_ps(0x2492, _mm512_mask_blend_ps(0x4924, q[0], q[1]), q[2]);
    const __m512 ys = _mm512_mask_blend_ps(0x4924, _mm512_mask_blend_ps(0x9249, q[0], q[1]), q[2]);
    const __m512 zs = _mm512_mask_blend_ps(0x9249, _mm512_mask_blend_ps(0x2492, q[0], q[1]), q[2]);
    const __m512 yy =
        _mm512_permutexvar_ps(_mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0), ys);
    const __m512 zz =
        _mm512_permutexvar_ps(_mm512_setr_epi32(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1), zs);
    const __m512 lengthSquared = _mm512_add_ps(_mm512_add_ps(xs, yy), zz);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 inverse = _mm512_div_ps(one, _mm512_sqrt_ps(lengthSquared));
    // Lanes of zero length get the factor 1.
    const __mmask16 zero = _mm512_cmp_ps_mask(lengthSquared, _mm512_setzero_ps(), _CMP_EQ_OQ);
    const __m512 scale = _mm512_mask_blend_ps(zero, inverse, one);
    // Spread the sixteen scales (vector m in lane 3 m mod 16) over the 48 floats.
    v[0] = _mm512_mul_ps(
        v[0], _mm512_permutexvar_ps(_mm512_setr_epi32(0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15), scale));
    v[1] = _mm512_mul_ps(
        v[1], _mm512_permutexvar_ps(_mm512_setr_epi32(15, 15, 2, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11, 14, 14), scale));
    v[2] = _mm512_mul_ps(
        v[2], _mm512_permutexvar_ps(_mm512_setr_epi32(14, 1, 1, 1, 4, 4, 4, 7, 7, 7, 10, 10, 10, 13, 13, 13), scale));
}

__attribute__((target("avx512f"))) void BlendTargetsAvx512(const TTargetBlend& blend) {
    const int both = std::min(blend.vertexCount, blend.normalCount);
    const __m512 vt = _mm512_set1_ps(blend.t);
    int i = 0;
    for (; i + 16 <= both; i += 16) {
        const int first = 3 * i;
        for (int r = 0; r < 3; ++r) {
            const __m512 va = _mm512_loadu_ps(blend.vertices1 + first + 16 * r);
            const __m512 vb = _mm512_loadu_ps(blend.vertices2 + first + 16 * r);
            _mm512_storeu_ps(blend.vertices + first + 16 * r, _mm512_add_ps(va, _mm512_mul_ps(_mm512_sub_ps(vb, va), vt)));
        }
        __m512 v[3];
        for (int r = 0; r < 3; ++r) {
            const __m512 va = _mm512_loadu_ps(blend.normals1 + first + 16 * r);
            const __m512 vb = _mm512_loadu_ps(blend.normals2 + first + 16 * r);
            v[r] = _mm512_add_ps(va, _mm512_mul_ps(_mm512_sub_ps(vb, va), vt));
        }
        NormalizeBlock16(v);
        for (int r = 0; r < 3; ++r) _mm512_storeu_ps(blend.normals + first + 16 * r, v[r]);
    }
    TTargetBlend rest = blend;
    const int first = 3 * i;
    rest.vertexCount -= std::min(i, rest.vertexCount);
    rest.normalCount -= std::min(i, rest.normalCount);
    if (rest.vertexCount > 0) rest.vertices += first, rest.vertices1 += first, rest.vertices2 += first;
    if (rest.normalCount > 0) rest.normals += first, rest.normals1 += first, rest.normals2 += first;
    BlendTargetsAvx2(rest);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

// The plain path: SSE2 where the build has it, else one vector at a time.
void BlendTargetsBaseline(const TTargetBlend& blend) {
    if (blend.vertexCount > 0) BlendFloats(blend.vertices, blend.vertices1, blend.vertices2, 3 * blend.vertexCount, blend.t);
    if (blend.normalCount > 0) BlendNormals(blend.normals, blend.normals1, blend.normals2, blend.normalCount, blend.t);
}

float* Floats(TAffineVectorList& list) { return &list.List()->x; }
const float* Floats(const TAffineVectorList& list) { return &list.List()->x; }

}  // namespace

bool HasBlendWidth(TBlendWidth width) {
#if defined(VELDT_LERP_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f");
    switch (width) {
    case TBlendWidth::Four: return true;
    case TBlendWidth::Eight: return avx2;
    case TBlendWidth::Sixteen: return avx512;
    }
    return false;
#else
    return width == TBlendWidth::Four;
#endif
}

TBlendWidth WidestBlendWidth() {
    static const TBlendWidth widest = HasBlendWidth(TBlendWidth::Sixteen) ? TBlendWidth::Sixteen
                                      : HasBlendWidth(TBlendWidth::Eight) ? TBlendWidth::Eight
                                                                          : TBlendWidth::Four;
    return widest;
}

void BlendTargets(const TTargetBlend& blend, TBlendWidth width) {
    VELDT_ASSERT(HasBlendWidth(width));
#if defined(VELDT_LERP_AVX2)
    if (width == TBlendWidth::Sixteen) return BlendTargetsAvx512(blend);
    if (width == TBlendWidth::Eight) return BlendTargetsAvx2(blend);
#endif
    BlendTargetsBaseline(blend);
}

void NormalizeVectorArray(TAffineVector* vectors, int count) {
    // An empty array may come as a null pointer (a mesh without faces).
    if (count <= 0) return;
    int i = 0;
#if defined(__SSE2__)
    float* f = &vectors->x;
    for (; i + 4 <= count; i += 4) {
        float* block = f + 3 * i;
        __m128 v[3] = {_mm_loadu_ps(block), _mm_loadu_ps(block + 4), _mm_loadu_ps(block + 8)};
        NormalizeBlock(v);
        for (int r = 0; r < 3; ++r) _mm_storeu_ps(block + 4 * r, v[r]);
    }
#endif
    for (; i < count; ++i) vectors[i] = VectorNormalize(vectors[i]);
}

void TMorphableMeshObject::Lerp(int index1, int index2, float factor) {
    const int count = morphTargets_.Count();
    VELDT_ASSERT(index1 >= 0 && index1 < count && index2 >= 0 && index2 < count);
    if (factor == 0) {
        MorphTo(index1);
        return;
    }
    if (factor == 1) {
        MorphTo(index2);
        return;
    }
    const TMeshMorphTarget& target1 = morphTargets_[index1];
    const TMeshMorphTarget& target2 = morphTargets_[index2];
    TTargetBlend blend{};
    blend.t = factor;
    blend.vertexCount = target1.Vertices().Count();
    if (blend.vertexCount > 0) {
        VELDT_ASSERT(target2.Vertices().Count() == blend.vertexCount);
        Vertices().SetCount(blend.vertexCount);
        blend.vertices = Floats(Vertices());
        blend.vertices1 = Floats(target1.Vertices());
        blend.vertices2 = Floats(target2.Vertices());
    }
    blend.normalCount = target1.Normals().Count();
    if (blend.normalCount > 0) {
        VELDT_ASSERT(target2.Normals().Count() == blend.normalCount);
        Normals().SetCount(blend.normalCount);
        blend.normals = Floats(Normals());
        blend.normals1 = Floats(target1.Normals());
        blend.normals2 = Floats(target2.Normals());
    }
    BlendTargets(blend, WidestBlendWidth());
}
