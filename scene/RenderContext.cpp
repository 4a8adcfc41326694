/*
 * Turns a combined view and projection matrix into six inward-facing planes and tests spheres
 * against them. The test needs planes of unit normal, as ExtractFrustum makes them, because it
 * compares plane distances directly with a radius.
 */
#include "scene/RenderContext.h"

#include <initializer_list>

namespace {

float PlaneDistance(const TVector& plane, const TVector& point) {
    return plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
}

TVector NormalisedPlane(const TVector& plane) {
    const float length = VectorLength(plane);
    if (length == 0) return plane;
    return plane * (1.0f / length);
}

}  // namespace

bool IsSphereOutsideView(const TVector& centre, float radius, const TRenderContextClippingInfo& clippingInfo) {
    const TFrustum& f = clippingInfo.frustum;
    for (const TVector* plane : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar}) {
        // With radius 2, a centre 3 outside gives -3 < -2 and is rejected. A sphere near a corner
        // can pass all six tests and still be invisible.
        if (PlaneDistance(*plane, centre) < -radius) return true;
    }
    return false;
}

TFrustum ExtractFrustum(const TMatrix& m) {
    // With row vectors, clip coordinate j of a point p is p . column j.
    auto column = [&m](int j) { return VectorMake(m[0][j], m[1][j], m[2][j], m[3][j]); };
    const TVector cx = column(0), cy = column(1), cz = column(2), cw = column(3);
    TFrustum f;
    // The clip cube has -w <= x <= w, so its left side, w + x >= 0, becomes p . (cw + cx) >= 0.
    f.pLeft = NormalisedPlane(cw + cx);
    f.pRight = NormalisedPlane(cw - cx);
    f.pBottom = NormalisedPlane(cw + cy);
    f.pTop = NormalisedPlane(cw - cy);
    f.pNear = NormalisedPlane(cw + cz);
    f.pFar = NormalisedPlane(cw - cz);
    return f;
}
