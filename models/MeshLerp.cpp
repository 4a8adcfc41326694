// The blend of two morph targets, run for every drawing of an animated mesh,
// and the normalisation of vector arrays that it shares with BuildNormals.
// The vertices are one flat loop over floats that the compiler vectorises
// (this file is built with the flags that allow it, see CMakeLists.txt); the
// normals, which also need a square root and a division each, go four at a
// time through SSE where the processor has it.

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "models/GLVectorFileObjects.h"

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

float* Floats(TAffineVectorList& list) { return &list.List()->x; }
const float* Floats(const TAffineVectorList& list) { return &list.List()->x; }

}  // namespace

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
    const int vertexCount = target1.Vertices().Count();
    if (vertexCount > 0) {
        VELDT_ASSERT(target2.Vertices().Count() == vertexCount);
        Vertices().SetCount(vertexCount);
        BlendFloats(Floats(Vertices()), Floats(target1.Vertices()), Floats(target2.Vertices()), 3 * vertexCount,
                    factor);
    }
    const int normalCount = target1.Normals().Count();
    if (normalCount > 0) {
        VELDT_ASSERT(target2.Normals().Count() == normalCount);
        Normals().SetCount(normalCount);
        BlendNormals(Floats(Normals()), Floats(target1.Normals()), Floats(target2.Normals()), normalCount, factor);
    }
}
