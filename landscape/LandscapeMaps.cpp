/*
 * Holds the out-of-line helpers of the square maps: bringing a far coordinate into range, and an
 * in-place transpose.
 */
#include "landscape/LandscapeMaps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Exceptions.h"

int BoundMapIndexOutside(double v, int n, bool cyclic) {
    if (!std::isfinite(v)) throw Exception("Map coordinates must be finite");
    if (cyclic) {
        double r = std::fmod(v, n);
        // fmod keeps the sign of v: with n = 128, -1 stays -1 and becomes 127 here.
        if (r < 0) r += n;
        return static_cast<int>(r);
    }
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(n)));
}

void Transpose(tMapOfSingle& map) {
    // Block by block, so that both blocks of a swap stay in the cache.
    constexpr int kBlock = 32;
    const int side = map.Side();
    for (int x0 = 0; x0 < side; x0 += kBlock) {
        for (int y0 = x0; y0 < side; y0 += kBlock) {
            for (int x = x0; x < std::min(x0 + kBlock, side); ++x) {
                // Starting past the diagonal swaps each pair once; a second swap would undo the
                // first.
                for (int y = std::max(y0, x + 1); y < std::min(y0 + kBlock, side); ++y) std::swap(map[x][y], map[y][x]);
            }
        }
    }
}
