/*
 * Halves an RGB texture one level at a time, averaging pairs of texels along each row and then the
 * two row results. Offsets of zero stand in for the missing neighbour on a side of length 1, so
 * the same loop serves thin textures.
 */
#include "scene/MipmapLevels.h"

#include <algorithm>

namespace {

// Rounding at each step matters: texels 0, 1 over 0, 0 give 1 and 0, then 1, while their plain
// mean of 0.25 would round to 0.
inline unsigned HalfwayRoundedUp(unsigned a, unsigned b) { return (a + b + 1) >> 1; }

}  // namespace

int MipmapSideBelow(int side) { return std::max(1, side / 2); }

void MakeMipmapLevelBelow(const uint8_t* above, int width, int height, uint8_t* below) {
    const int belowWidth = MipmapSideBelow(width), belowHeight = MipmapSideBelow(height);
    // On a side of length 1 both texels of a pair are the same one.
    const int nextColumn = width > 1 ? 3 : 0;
    const long nextRow = height > 1 ? 3L * width : 0;
    for (int y = 0; y < belowHeight; ++y) {
        const uint8_t* row = above + 3L * width * (height > 1 ? 2 * y : y);
        uint8_t* out = below + 3L * belowWidth * y;
        for (int x = 0; x < belowWidth; ++x) {
            const uint8_t* texel = row + 3L * (width > 1 ? 2 * x : x);
            for (int channel = 0; channel < 3; ++channel) {
                const uint8_t* first = texel + channel;
                const unsigned top = HalfwayRoundedUp(first[0], first[nextColumn]);
                const unsigned bottom = HalfwayRoundedUp(first[nextRow], first[nextRow + nextColumn]);
                out[channel] = static_cast<uint8_t>(HalfwayRoundedUp(top, bottom));
            }
            out += 3;
        }
    }
}
