#pragma once
// Vectors and matrices of single-precision floats.
//
// Matrices follow the row-vector convention: a point p is transformed as
// p' = p.x * row[0] + p.y * row[1] + p.z * row[2] + p.w * row[3], so rows 0 to 2
// hold the transformed x, y and z axes and row 3 the translation. The memory
// layout is therefore exactly what glLoadMatrixf / glMultMatrixf expect, and
// MatrixMultiply(a, b) applies a first, then b.

#include <cmath>

struct TAffineVector {
    float x = 0, y = 0, z = 0;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    friend bool operator==(const TAffineVector&, const TAffineVector&) = default;
};

struct TVector {
    float x = 0, y = 0, z = 0, w = 0;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    friend bool operator==(const TVector&, const TVector&) = default;
};

struct TMatrix {
    TVector row[4];

    TVector& operator[](int i) { return row[i]; }
    const TVector& operator[](int i) const { return row[i]; }
    const float* data() const { return &row[0].x; }
    friend bool operator==(const TMatrix&, const TMatrix&) = default;
};

// A pair of texture coordinates.
struct TTexPoint {
    float S = 0, T = 0;
    friend bool operator==(const TTexPoint&, const TTexPoint&) = default;
};

inline constexpr float kPi = 3.14159265358979323846f;

inline TAffineVector AffineVectorMake(float x, float y, float z) { return {x, y, z}; }
inline TVector VectorMake(float x, float y, float z, float w = 0) { return {x, y, z, w}; }
inline TVector PointMake(float x, float y, float z) { return {x, y, z, 1}; }
inline TVector PointMake(const TAffineVector& v) { return {v.x, v.y, v.z, 1}; }
inline TVector VectorMake(const TAffineVector& v, float w = 0) { return {v.x, v.y, v.z, w}; }
inline TAffineVector AffineVectorMake(const TVector& v) { return {v.x, v.y, v.z}; }

// Affine vectors.
inline TAffineVector operator+(const TAffineVector& a, const TAffineVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline TAffineVector operator-(const TAffineVector& a, const TAffineVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline TAffineVector operator-(const TAffineVector& a) { return {-a.x, -a.y, -a.z}; }
inline TAffineVector operator*(const TAffineVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline TAffineVector operator*(float s, const TAffineVector& a) { return a * s; }
inline TAffineVector& operator+=(TAffineVector& a, const TAffineVector& b) { return a = a + b; }
inline TAffineVector& operator-=(TAffineVector& a, const TAffineVector& b) { return a = a - b; }

inline float VectorDotProduct(const TAffineVector& a, const TAffineVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline TAffineVector VectorCrossProduct(const TAffineVector& a, const TAffineVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float VectorLength(const TAffineVector& a) { return std::sqrt(VectorDotProduct(a, a)); }
// Returns the vector scaled to length 1; a zero vector stays zero.
TAffineVector VectorNormalize(const TAffineVector& a);
inline TAffineVector VectorLerp(const TAffineVector& a, const TAffineVector& b, float t) { return a + (b - a) * t; }

// Four-component vectors: arithmetic on all four components; dot, cross,
// length and normalisation on x, y and z only, leaving w as given.
inline TVector operator+(const TVector& a, const TVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline TVector operator-(const TVector& a, const TVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline TVector operator*(const TVector& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline TVector operator*(float s, const TVector& a) { return a * s; }
inline TVector& operator+=(TVector& a, const TVector& b) { return a = a + b; }
inline TVector& operator-=(TVector& a, const TVector& b) { return a = a - b; }

inline float VectorDotProduct(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TVector VectorCrossProduct(const TVector& a, const TVector& b) {
    return VectorMake(VectorCrossProduct(AffineVectorMake(a), AffineVectorMake(b)), 0);
}
inline float VectorLength(const TVector& a) { return VectorLength(AffineVectorMake(a)); }
inline TVector VectorNormalize(const TVector& a) { return VectorMake(VectorNormalize(AffineVectorMake(a)), a.w); }
inline TVector VectorLerp(const TVector& a, const TVector& b, float t) { return a + (b - a) * t; }

// Matrices.
TMatrix IdentityMatrix();
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
TVector VectorTransform(const TVector& v, const TMatrix& m);
TAffineVector VectorTransform(const TAffineVector& v, const TMatrix& m);  // as a point (w = 1)
// Rotation by angle radians about a unit axis, counter-clockwise when the axis points at the viewer.
TMatrix CreateRotationMatrix(const TAffineVector& axis, float angle);
// General 4 x 4 inverse; a singular matrix gives the identity.
TMatrix MatrixInvert(const TMatrix& m);
// Rotates v by angle radians about a unit axis (same sense as CreateRotationMatrix).
TAffineVector RotateVector(const TAffineVector& v, const TAffineVector& axis, float angle);

inline float DegToRad(float degrees) { return degrees * (kPi / 180.0f); }
inline float RadToDeg(float radians) { return radians * (180.0f / kPi); }
