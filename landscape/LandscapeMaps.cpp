#include "landscape/LandscapeMaps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Exceptions.h"

namespace {

// A whole-number coordinate held as a double brought into the map, so that
// any finite coordinate has a cell.
int BoundIndex(double v, int n, bool cyclic) {
    // Most coordinates already lie in the map: the same index without fmod.
    if (v >= 0 && v < n) return static_cast<int>(v);
    if (!std::isfinite(v)) throw Exception("Map coordinates must be finite");
    if (cyclic) {
        double r = std::fmod(v, n);
        if (r < 0) r += n;
        return static_cast<int>(r);
    }
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(n)));
}

}  // namespace

void Transpose(tMapOfSingle& map) {
    // Block by block, so that both blocks of a swap stay in the cache.
    constexpr int kBlock = 32;
    const int side = map.Side();
    for (int x0 = 0; x0 < side; x0 += kBlock) {
        for (int y0 = x0; y0 < side; y0 += kBlock) {
            for (int x = x0; x < std::min(x0 + kBlock, side); ++x) {
                for (int y = std::max(y0, x + 1); y < std::min(y0 + kBlock, side); ++y) std::swap(map[x][y], map[y][x]);
            }
        }
    }
}

float InterpolatedMapHeight(const tMapOfSingle& heights, bool cyclic, float x, float y) {
    const int n = heights.Side() - 1;
    if (n < 1) throw Exception("The landscape has no map yet (MapSize 0)");
    // Whole parts as doubles, so that any finite coordinate has a cell; the
    // fractional parts are exact.
    const double i = std::trunc(x);
    const double j = std::trunc(y);
    const double fi = x - i;
    const double fj = y - j;
    auto height = [&](double a, double b) -> double {
        return heights[BoundIndex(a, n, cyclic)][BoundIndex(b, n, cyclic)];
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
