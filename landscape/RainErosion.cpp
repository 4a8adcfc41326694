// The rain erosion: one drop of rain per cell, each running downhill from
// its cell. The walks themselves are in RainWalk.

#include <cmath>

#include "landscape/LandscapeSteps.h"
#include "landscape/RainWalk.h"

void ErodeByRain(tMapOfSingle& heights, bool cyclic, const tReliefRange& relief, float seaLevel, float erosionRate,
                 float depositRate, tBuildProgress& progress) {
    progress.StartTask("Rain erosion simulation", 0);
    // Slopes are measured on heights normalised by the range; a flat or
    // unset range gives no slopes to follow.
    if (!(relief.HeightRange > 0) || !std::isfinite(relief.HeightRange)) return;

    const int n = heights.Side() - 1;
    tRainWalk walk(heights, seaLevel, 0.001 * erosionRate * relief.HeightRange,
                   0.001 * depositRate * relief.HeightRange, relief.MinHeight, relief.HeightRange);
    for (int y = 0; y <= n; ++y) {
        progress.StartRow(y, n);
        for (int x = 0; x <= n; ++x) {
            progress.Pump();
            if (!(heights[x][y] > seaLevel)) continue;
            // The map keeps the normalised height of every cell off row and
            // column n; a start there reads the cell it wraps or clamps to.
            walk.Run(x, y, x < n && y < n ? walk.Kept(x, y) : walk.Normalised(BoundedHeight(heights, cyclic, x, y)));
        }
    }
}
