// Hard shadows cast into the light map by rays marched over the height map.

#include <cmath>
#include <limits>

#include "base/Rounding.h"
#include "landscape/LandscapeSteps.h"
#include "landscape/LightVectors.h"
#include "landscape/ParallelRows.h"
#include "terrain/GLHeightData.h"

namespace {

// Whole-numbered map coordinates up to this size are bounded in integers.
constexpr float kIntegerCoordinateLimit = 1 << 30;

// InterpolatedMapHeight at a whole-numbered position (x, y), its arithmetic
// unchanged: with no fractional parts only three corners take part.
float GroundAt(const tMapOfSingle& heights, bool cyclic, float x, float y) {
    if (!(std::abs(x) < kIntegerCoordinateLimit && std::abs(y) < kIntegerCoordinateLimit))
        return InterpolatedMapHeight(heights, cyclic, x, y);
    const int n = heights.Side() - 1;
    const int i = static_cast<int>(x);
    const int j = static_cast<int>(y);
    const double h00 = heights[BoundCoordinate(i, n, cyclic)][BoundCoordinate(j, n, cyclic)];
    const double h01 = heights[BoundCoordinate(i, n, cyclic)][BoundCoordinate(j + 1, n, cyclic)];
    const double h11 = heights[BoundCoordinate(i + 1, n, cyclic)][BoundCoordinate(j + 1, n, cyclic)];
    constexpr double fi = 0;
    constexpr double fj = 0;
    return static_cast<float>(h01 + (h11 - h01) * fi + (h00 - h01) * (1 - fj));
}

// The highest height a ray can read: every whole-numbered position reads
// one of these, the coordinates wrapped (cyclic) or clamped, where -1 stands
// for every coordinate below 0 (clamped, its corner on the far side is 0,
// not 1). Heights that are not numbers are left out: they shadow nothing.
float HighestGround(const tMapOfSingle& heights, bool cyclic) {
    const int n = heights.Side() - 1;
    const int first = cyclic ? 0 : -1;
    const int last = cyclic ? n - 1 : n;
    float highest = -std::numeric_limits<float>::infinity();
    for (int x = first; x <= last; ++x) {
        for (int y = first; y <= last; ++y) {
            const float ground = GroundAt(heights, cyclic, static_cast<float>(x), static_cast<float>(y));
            if (ground > highest) highest = ground;
        }
    }
    return highest;
}

}  // namespace

void CastShadows(tMapOfSingle& lightMap, const tMapOfSingle& heights, bool cyclic, const TVector& lightDirection,
                 const TAffineVector& scale, int textureScale, int threads, tBuildProgress& progress) {
    progress.StartTask("Shadow casting", 0);
    const int n = heights.Side() - 1;
    const int ts = textureScale;
    // Towards the light, in map axes.
    TVector light = TowardsLight(lightDirection);
    light.x = scale.x * light.x;
    light.y = light.y * kMapUnitsPerHeightUnit / scale.y;
    light.z = scale.z * light.z;
    const int rayLength = RoundToInt(n * 1.4);
    // A rising ray's height never falls (each step is rounded on its own);
    // once it reaches the highest ground nothing further along covers it.
    const float rayTop = light.y > 0 ? HighestGround(heights, cyclic) : std::numeric_limits<float>::quiet_NaN();
    // A ray reads only heights and darkens only its own cell's texels.
    ParallelRows(
        n + 1, threads, [&progress] { progress.Pump(); },
        [&](int j, tRowContext& context) {
            if (context.OnCaller()) progress.StartRow(j, n);
            for (int i = 0; i <= n; ++i) {
                if (!(lightMap[i * ts][j * ts] > 0)) continue;
                const TVector origin = VectorMake(static_cast<float>(i), heights[i][j], static_cast<float>(j));
                for (int k = 2; k <= rayLength; ++k) {
                    const TVector p = origin + light * static_cast<float>(k);
                    if (p.y >= rayTop) break;
                    // The height at the nearest grid point.
                    const float ground = GroundAt(heights, cyclic, static_cast<float>(std::nearbyint(p.x)),
                                                  static_cast<float>(std::nearbyint(p.z)));
                    if (ground > p.y) {
                        context.Pump();
                        for (int a = i * ts; a < (i + 1) * ts; ++a) {
                            for (int b = j * ts; b < (j + 1) * ts; ++b) lightMap[a][b] = 0;
                        }
                        break;
                    }
                }
            }
        });
}
