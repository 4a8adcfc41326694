// The erosion by the sea: the band of heights around the sea level flattened.

#include <cmath>

#include "landscape/LandscapeSteps.h"
#include "terrain/GLHeightData.h"

void ErodeBySea(tMapOfSingle& heights, float seaLevel, float band, tBuildProgress& progress) {
    const double level = seaLevel;
    const double width = static_cast<double>(band) * kMapUnitsPerHeightUnit;
    const int n = heights.Side() - 1;
    for (int x = 0; x <= n; ++x) {
        for (int y = 0; y <= n; ++y) {
            progress.Pump();
            float& h = heights[x][y];
            if (std::abs(h - level) < width) h = static_cast<float>((h - level) * 0.3 + level);
        }
    }
}
