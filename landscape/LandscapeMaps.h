#pragma once
// The maps of a random landscape and the neighbour table its steps share.
// Every map is indexed [x][y]: the first index runs along a tile's X axis,
// the second along its Y axis.

#include <vector>

#include "base/VectorGeometry.h"

using tMapOfSingle = std::vector<std::vector<float>>;
using tMapOfVector = std::vector<std::vector<TVector>>;

// Marks a height-map cell that has not been set yet.
inline constexpr float EmptyHeight = -999.0f;

// A side x side map with every entry set to value.
template <typename T>
std::vector<std::vector<T>> MakeMap(int side, const T& value) {
    return std::vector<std::vector<T>>(side, std::vector<T>(side, value));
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
