// Hard shadows cast into the light map by rays marched over the height map.

#include <cmath>

#include "base/Rounding.h"
#include "landscape/LandscapeSteps.h"
#include "landscape/LightVectors.h"
#include "landscape/ParallelRows.h"
#include "terrain/GLHeightData.h"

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
                    // The height at the nearest grid point.
                    const float ground = InterpolatedMapHeight(heights, cyclic, static_cast<float>(std::nearbyint(p.x)),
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
