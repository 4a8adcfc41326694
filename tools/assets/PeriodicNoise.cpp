/*
 * Builds repeating noise from an integer hash of lattice points. Hash wraps the indices into one
 * period first, so cells beyond an edge draw the same numbers as those at the opposite edge.
 * Gradient and Cellular work out the cell that holds the sample and combine what its neighbours
 * hash to, under different salts, while Fractal adds up Gradient over ever finer lattices. The
 * seed is the only state, so calls may come in any order.
 */
#include "tools/assets/PeriodicNoise.h"

#include <algorithm>
#include <cmath>

namespace {

// The remainder takes the sign of i, so -1 with 4 cells gives -1 and is lifted to 3.
int Wrap(int i, int cells) {
    int r = i % cells;
    return r < 0 ? r + cells : r;
}

// Quintic fade: zero first and second derivatives at 0 and 1, so no creases
// along the lattice lines.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

const double kGradients[8][2] = {
    {1, 0},
    {-1, 0},
    {0, 1},
    {0, -1},
    {0.70710678118654752, 0.70710678118654752},
    {-0.70710678118654752, 0.70710678118654752},
    {0.70710678118654752, -0.70710678118654752},
    {-0.70710678118654752, -0.70710678118654752},
};

}  // namespace

uint32_t PeriodicNoise::Hash(int i, int j, int cells, uint32_t salt) const {
    uint32_t h = seed_ ^ (salt * 0x9E3779B9u);
    // The cell count is hashed too, so the octaves of Fractal differ even at lattice points they
    // share.
    for (uint32_t part :
         {static_cast<uint32_t>(Wrap(i, cells)), static_cast<uint32_t>(Wrap(j, cells)), static_cast<uint32_t>(cells)}) {
        h ^= part + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
    }
    return h;
}

double PeriodicNoise::LatticeValue(int i, int j, int cells, uint32_t salt) const {
    // Adding 1 keeps the default salt apart from the 0 that Gradient uses; dividing by 2^32 keeps
    // the result below 1.
    return Hash(i, j, cells, salt + 1) * (1.0 / 4294967296.0);
}

double PeriodicNoise::Gradient(double u, double v, int cells) const {
    const double x = u * cells;
    const double y = v * cells;
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int i = static_cast<int>(fx);
    const int j = static_cast<int>(fy);
    const double tx = x - fx;
    const double ty = y - fy;
    auto corner = [&](int di, int dj) {
        // With u = 0.9 and 4 cells, x is 3.6: the left corner is 3 and the right one, 4, wraps to
        // 0.
        const double* g = kGradients[Hash(i + di, j + dj, cells, 0) & 7];
        return g[0] * (tx - di) + g[1] * (ty - dj);
    };
    const double topLeft = corner(0, 0);
    const double topRight = corner(1, 0);
    const double bottomLeft = corner(0, 1);
    const double bottomRight = corner(1, 1);
    const double sx = Fade(tx);
    const double sy = Fade(ty);
    const double top = topLeft + (topRight - topLeft) * sx;
    const double bottom = bottomLeft + (bottomRight - bottomLeft) * sx;
    // Scaled so that the values reach about +-1.
    return (top + (bottom - top) * sy) * 1.4142135623730951;
}

double PeriodicNoise::Fractal(double u, double v, int cells, int octaves, double gain) const {
    double sum = 0;
    double weight = 1;
    double total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += weight * Gradient(u, v, cells);
        total += weight;
        weight *= gain;
        cells *= 2;
    }
    // Dividing by the weights keeps the range: three octaves at gain 0.5 total 1.75. With no
    // octaves the result is 0.
    return total > 0 ? sum / total : 0;
}

PeriodicNoise::CellDistances PeriodicNoise::Cellular(double u, double v, int cells) const {
    const double x = u * cells;
    const double y = v * cells;
    const int i = static_cast<int>(std::floor(x));
    const int j = static_cast<int>(std::floor(y));
    CellDistances result{1e9, 1e9, 0};
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            const int ci = i + di;
            const int cj = j + dj;
            // The position uses the unwrapped cell, so distances stay right across an edge; only
            // the hash wraps.
            const double px = ci + LatticeValue(ci, cj, cells, 11);
            const double py = cj + LatticeValue(ci, cj, cells, 12);
            const double d = std::hypot(px - x, py - y);
            if (d < result.Nearest) {
                // The old nearest point becomes the second before it is overwritten.
                result.Second = result.Nearest;
                result.Nearest = d;
                result.NearestId = LatticeValue(ci, cj, cells, 13);
            } else if (d < result.Second) {
                result.Second = d;
            }
        }
    }
    return result;
}

double SmoothStep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
