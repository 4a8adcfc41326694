// The blend of two morph targets, run for every drawing of an animated mesh.
// Written as flat loops over float arrays so that the compiler vectorises
// them (this file is built with the flags that allow it, see CMakeLists.txt).

#include <cmath>

#include "models/GLVectorFileObjects.h"

static_assert(sizeof(TAffineVector) == 3 * sizeof(float), "vector lists are read as flat float arrays");

namespace {

// out[i] = a[i] + (b[i] - a[i]) * t for count floats.
void BlendFloats(float* __restrict out, const float* __restrict a, const float* __restrict b, int count,
                 float t) {
    for (int i = 0; i < count; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

// The blend of count normals, each scaled back to unit length; a blend of
// zero length (two opposite normals half way) stays zero instead of turning
// into NaNs.
void BlendNormals(float* __restrict out, const float* __restrict a, const float* __restrict b, int count,
                  float t) {
    for (int i = 0; i < count; ++i) {
        const float x = a[3 * i] + (b[3 * i] - a[3 * i]) * t;
        const float y = a[3 * i + 1] + (b[3 * i + 1] - a[3 * i + 1]) * t;
        const float z = a[3 * i + 2] + (b[3 * i + 2] - a[3 * i + 2]) * t;
        const float lengthSquared = x * x + y * y + z * z;
        const float scale = lengthSquared > 0 ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        out[3 * i] = x * scale;
        out[3 * i + 1] = y * scale;
        out[3 * i + 2] = z * scale;
    }
}

float* Floats(TAffineVectorList& list) { return &list.List()->x; }
const float* Floats(const TAffineVectorList& list) { return &list.List()->x; }

}  // namespace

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
