/*
 * Builds, applies and inverts 4 x 4 matrices, with the four-component VectorTransform as the
 * shared core: the matrix product, the affine transform and RotateVector all go through it.
 * CreateRotationMatrix normalises its axis first, so the axis may have another non-zero length
 * than 1.
 */
#include "base/VectorGeometry.h"

#include <utility>

TAffineVector VectorNormalize(const TAffineVector& a) {
    const float length = VectorLength(a);
    if (length == 0) return a;
    return a * (1.0f / length);
}

TMatrix IdentityMatrix() {
    TMatrix m;
    m[0] = {1, 0, 0, 0};
    m[1] = {0, 1, 0, 0};
    m[2] = {0, 0, 1, 0};
    m[3] = {0, 0, 0, 1};
    return m;
}

TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
    TMatrix r;
    // Row i of the product is row i of a carried through b, which is why a acts first.
    for (int i = 0; i < 4; ++i) r[i] = VectorTransform(a[i], b);
    return r;
}

TVector VectorTransform(const TVector& v, const TMatrix& m) {
    return m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
}

TAffineVector VectorTransform(const TAffineVector& v, const TMatrix& m) {
    // The resulting w is dropped, not divided out.
    return AffineVectorMake(VectorTransform(PointMake(v), m));
}

TMatrix CreateRotationMatrix(const TAffineVector& axis, float angle) {
    const TAffineVector u = VectorNormalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    TMatrix m = IdentityMatrix();
    // Row i is the image of the i-th unit axis.
    m[0] = {t * u.x * u.x + c, t * u.x * u.y + s * u.z, t * u.x * u.z - s * u.y, 0};
    // About z by 90 degrees, row 0 is about {0, 1, 0, 0} and this row {-1, 0, 0, 0}: x turns to y,
    // and y to -x.
    m[1] = {t * u.x * u.y - s * u.z, t * u.y * u.y + c, t * u.y * u.z + s * u.x, 0};
    m[2] = {t * u.x * u.z + s * u.y, t * u.y * u.z - s * u.x, t * u.z * u.z + c, 0};
    return m;
}

TAffineVector RotateVector(const TAffineVector& v, const TAffineVector& axis, float angle) {
    return AffineVectorMake(VectorTransform(VectorMake(v, 0), CreateRotationMatrix(axis, angle)));
}

TMatrix MatrixInvert(const TMatrix& m) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The pivot is the largest entry left in its column, so no other remaining row could serve
        // either.
        if (std::fabs(a[pivot][col]) < 1e-30) return IdentityMatrix();
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        const double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0) continue;
            // A copy, since the loop clears a[r][col] when j reaches col and the later columns
            // still need the old value.
            const double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    TMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = static_cast<float>(a[i][j + 4]);
    return r;
}
