/*
 * Scans the map column by column and stops at the first height that no 16-bit sample can hold.
 */
#include "landscape/TileRangeCheck.h"

#include "base/Exceptions.h"

#include <cmath>
#include <sstream>

void CheckTileRange(const tMapOfSingle& map) {
    const int side = map.Side();
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const double h = map[x][y];
            // NaN fails both comparisons, so the negated test catches it too. 32767.4 rounds to
            // 32767 and passes; 32767.5 rounds to 32768 and throws.
            if (!(std::nearbyint(h) >= -32768.0 && std::nearbyint(h) <= 32767.0)) {
                std::ostringstream message;
                message << "The height " << h << " map units at [" << x << "][" << y
                        << "] is beyond the 16-bit tile range -32768 .. 32767 (256 height units); "
                           "lower the amplitude, the roughness or the sea level";
                throw Exception(message.str());
            }
        }
    }
}
