#pragma once
// What the renderer hands to every draw callback: where the camera is and what
// it can see.

#include "base/VectorGeometry.h"

// The six planes of the viewing volume in world coordinates. A plane (a, b, c, d)
// has a unit normal (a, b, c) pointing into the volume: a point p is on the
// inner side when a*p.x + b*p.y + c*p.z + d >= 0.
struct TFrustum {
    TVector pLeft, pTop, pRight, pBottom, pNear, pFar;
};

// The camera's clipping information, in world coordinates.
struct TRenderContextClippingInfo {
    TVector origin;             // camera position (w = 1)
    TVector clippingDirection;  // unit view direction (w = 0)
    float viewPortRadius = 0;   // radius of the view port at distance 1: sqrt(hw^2 + hh^2) / near
    float nearClippingDistance = 0;
    float farClippingDistance = 0;
    TFrustum frustum;
};

struct TRenderContextInfo {
    TVector cameraPosition;   // world, w = 1
    TVector cameraDirection;  // world, unit, w = 0
    TVector cameraUp;         // world, unit, w = 0
    int viewPortWidth = 0;
    int viewPortHeight = 0;
    TMatrix viewMatrix;  // world to eye
    TMatrix projectionMatrix;
    TRenderContextClippingInfo rcci;
};

// True when the sphere lies entirely on the outer side of one of the planes of
// the viewing volume, so nothing of it can be seen.
bool IsSphereOutsideView(const TVector& centre, float radius, const TRenderContextClippingInfo& clippingInfo);

// The planes of the volume that the combined matrix view x projection maps onto
// the clip cube (row-vector convention), normalised.
TFrustum ExtractFrustum(const TMatrix& viewProjection);
