#pragma once
// Vector helpers the normal and light steps share.

#include "base/VectorGeometry.h"

// x, y and z scaled by the reciprocal of their length; w := 0.
inline TVector Normalised(const TVector& v) { return VectorMake(VectorNormalize(AffineVectorMake(v)), 0); }

// The dot product over all four components.
inline float DotProduct4(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The light direction normalised and turned against the direction in which
// the light travels: towards the light.
inline TVector TowardsLight(const TVector& lightDirection) { return Normalised(lightDirection) * -1.0f; }
