#pragma once
// The blend of two morph targets' vertices and normals, the work of
// TMorphableMeshObject::Lerp, over flat float arrays, at each vector width
// the processor may offer (see MeshLerp.cpp).

// Vertices and normals of a blend: count vectors of three floats in each
// output and in its two targets (a count may be 0, its pointers then unused).
struct TTargetBlend {
    float* vertices = nullptr;
    const float* vertices1 = nullptr;
    const float* vertices2 = nullptr;
    int vertexCount = 0;
    float* normals = nullptr;
    const float* normals1 = nullptr;
    const float* normals2 = nullptr;
    int normalCount = 0;
    float t = 0;
};

// Four floats at a time (SSE2, or one vector at a time without it), eight
// (AVX2) or sixteen (AVX-512).
enum class TBlendWidth { Four, Eight, Sixteen };

// Whether the running processor has the instructions of the width.
bool HasBlendWidth(TBlendWidth width);
// The widest width the running processor has.
TBlendWidth WidestBlendWidth();

// Every vertex float v1 + (v2 - v1) * t; every normal blended the same way
// and then scaled as VectorNormalize scales it (a blend of zero length stays
// as it is). The same floats at every width; the width must be one the
// processor has.
void BlendTargets(const TTargetBlend& blend, TBlendWidth width);
