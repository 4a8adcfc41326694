// Terraces: every height rounded to a whole number of steps.

#include <cmath>
#include <string>

#include "base/Exceptions.h"
#include "landscape/LandscapeSteps.h"

void BuildTerraces(tMapOfSingle& heights, float maxHeight, float seaLevel, int terraceCount) {
    if (terraceCount < 1) {
        throw Exception("TerraceCount must be at least 1 when Terraces is on, not " + std::to_string(terraceCount));
    }
    const float step = static_cast<float>((static_cast<double>(maxHeight) - seaLevel) / terraceCount);
    if (!(step > 0) || !std::isfinite(step)) {
        throw Exception("Terraces need the highest height above the sea level");
    }
    for (float& h : heights.Cells()) {
        const float quotient = static_cast<float>(static_cast<double>(h) / step);
        h = static_cast<float>(std::nearbyint(quotient) * step);
    }
}
