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
        // Rounding gives a whole number of steps: none is +0, although
        // nearbyint keeps the sign of a small negative quotient.
        const double steps = std::nearbyint(quotient);
        h = steps == 0 ? 0.0f : static_cast<float>(steps * step);
    }
}
