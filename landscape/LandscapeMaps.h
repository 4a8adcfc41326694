#pragma once
// The maps of a random landscape, the ways the steps read heights past the
// map's edge, and the neighbour table the steps share. Every map is square
// and indexed [x][y]: the first index runs along a tile's X axis, the second
// along its Y axis.

#include <cstddef>
#include <vector>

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

// The height at a fractional map position, planar on the two triangles of
// each cell split along its diagonal from (i, j) to (i+1, j+1). Throws
// Exception for a coordinate that is not finite or a map of no cells.
float InterpolatedMapHeight(const tMapOfSingle& heights, bool cyclic, float x, float y);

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
