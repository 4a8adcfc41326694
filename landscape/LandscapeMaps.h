#pragma once
// The maps of a random landscape, the ways the steps read heights past the
// map's edge, and the neighbour table the steps share. Every map is square
// and indexed [x][y]: the first index runs along a tile's X axis, the second
// along its Y axis.

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/Exceptions.h"
#include "base/VectorGeometry.h"

// A square map held flat, column after column: entry [x][y] at x * Side() + y.
template <typename T>
class tSquareMap {
public:
    tSquareMap() = default;
    tSquareMap(int side, const T& value) : side_(side), cells_(static_cast<size_t>(side) * side, value) {}

    int Side() const { return side_; }
    bool Empty() const { return side_ == 0; }
    // Column x: [x][y] is entry (x, y).
    T* operator[](int x) { return cells_.data() + static_cast<size_t>(x) * side_; }
    const T* operator[](int x) const { return cells_.data() + static_cast<size_t>(x) * side_; }
    std::vector<T>& Cells() { return cells_; }
    const std::vector<T>& Cells() const { return cells_; }

    friend bool operator==(const tSquareMap&, const tSquareMap&) = default;

private:
    int side_ = 0;
    std::vector<T> cells_;
};

using tMapOfSingle = tSquareMap<float>;
using tMapOfVector = tSquareMap<TVector>;

// How a light map is held: by columns, entry [a][b] is texel (a, b), as in
// every other map; by rows, entry [b][a] is, so that the texels along the
// first map index lie together (the smoothing and the painting run along them).
enum class tLightMapLayout { ByColumns, ByRows };

// Swaps entries [x][y] and [y][x]: a light map by rows becomes one by columns.
void Transpose(tMapOfSingle& map);

// Marks a height-map cell that has not been set yet.
inline constexpr float EmptyHeight = -999.0f;

// Map coordinate v (x or y) of a map of MapSize n brought into the map:
// with cyclic, a true modulo into 0 .. n-1 (n itself maps to 0); without,
// clamped into 0 .. n.
inline int BoundCoordinate(int v, int n, bool cyclic) {
    if (cyclic) {
        // Most coordinates already lie in 0 .. n-1.
        if (v >= 0 && v < n) return v;
        const long long m = n;
        return static_cast<int>((v % m + m) % m);
    }
    return v < 0 ? 0 : (v > n ? n : v);
}

// The height at (x, y), the coordinates wrapped (cyclic) or clamped into the map.
inline float BoundedHeight(const tMapOfSingle& heights, bool cyclic, int x, int y) {
    const int n = heights.Side() - 1;
    return heights[BoundCoordinate(x, n, cyclic)][BoundCoordinate(y, n, cyclic)];
}

// A whole-number coordinate held as a double outside 0 .. n - 1 brought
// into the map, so that any finite coordinate has a cell. Throws Exception
// for a coordinate that is not finite.
int BoundMapIndexOutside(double v, int n, bool cyclic);

// The height at a fractional map position, planar on the two triangles of
// each cell split along its diagonal from (i, j) to (i+1, j+1). Throws
// Exception for a coordinate that is not finite or a map of no cells.
// Inline: the painting reads it for every texel.
inline float InterpolatedMapHeight(const tMapOfSingle& heights, bool cyclic, float x, float y) {
    const int n = heights.Side() - 1;
    if (n < 1) throw Exception("The landscape has no map yet (MapSize 0)");
    // Whole parts as doubles, so that any finite coordinate has a cell; the
    // fractional parts are exact.
    const double i = std::trunc(x);
    const double j = std::trunc(y);
    const double fi = x - i;
    const double fj = y - j;
    auto height = [&](double a, double b) -> double {
        // Most coordinates already lie in the map: the same index without fmod.
        const int ia = a >= 0 && a < n ? static_cast<int>(a) : BoundMapIndexOutside(a, n, cyclic);
        const int ib = b >= 0 && b < n ? static_cast<int>(b) : BoundMapIndexOutside(b, n, cyclic);
        return heights[ia][ib];
    };
    if (fi > fj) {
        const double h00 = height(i, j);
        const double h10 = height(i + 1, j);
        const double h11 = height(i + 1, j + 1);
        return static_cast<float>(h10 + (h00 - h10) * (1 - fi) + (h11 - h10) * fj);
    }
    const double h00 = height(i, j);
    const double h01 = height(i, j + 1);
    const double h11 = height(i + 1, j + 1);
    return static_cast<float>(h01 + (h11 - h01) * fi + (h00 - h01) * (1 - fj));
}

// The eight neighbours of a cell, clockwise from (-1, -1), then the cell
// itself. dx is added to the first map index, dy to the second. Entry
// (k + 4) mod 8 is the direction opposite to entry k.
struct tNeighbour {
    int dx;
    int dy;
    float weight;
};

// Slightly more than the square root of one half.
inline constexpr float kDiagonalWeight = 0.70711356f;

inline constexpr tNeighbour Neighbours[9] = {
    {-1, -1, kDiagonalWeight},
    {0, -1, 1.0f},
    {1, -1, kDiagonalWeight},
    {1, 0, 1.0f},
    {1, 1, kDiagonalWeight},
    {0, 1, 1.0f},
    {-1, 1, kDiagonalWeight},
    {-1, 0, 1.0f},
    {0, 0, 2.0f},
};
