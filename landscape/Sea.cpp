// The sea: a flat floor under deep water, a compressed relief under shallow water.

#include "landscape/LandscapeSteps.h"

void BuildSea(tMapOfSingle& heights, float seaLevel, float transparency) {
    const double level = seaLevel;
    const double depth = transparency;
    for (float& h : heights.Cells()) {
        if (level - depth > h) {
            h = static_cast<float>(level - 1);
        } else if (h < level) {
            h = static_cast<float>(level - (level - h) / depth);
        }
    }
}
