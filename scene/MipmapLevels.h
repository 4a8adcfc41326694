#pragma once
// The smaller levels of a texture's mipmap chain, made here from the texture's
// pixels rather than by the driver. A software driver makes them with a
// drawing pass whose shader it compiles first, and that compile was the
// largest part of the program's own start-up.
//
// Each texel of a level is the mean of the 2 x 2 texels above it, rounded as a
// linear filter halfway between texels rounds: the two texels of each row
// first, then the two rows, each mean rounded half up. This is what Mesa's
// software rasteriser makes for pictures whose sides are powers of two, to
// the byte, so the picture on the screen stays the same. A side of odd length
// leaves out its last row or column; a side of length 1 stays 1.

#include <cstdint>

// The length of a side in the level below, from its length in the level above.
int MipmapSideBelow(int side);

// Writes the level below the width x height texels at `above` (3 bytes a
// texel, rows packed) to `below`, which may be the same memory as `above`:
// each texel is written after the last read of the bytes it overwrites.
void MakeMipmapLevelBelow(const uint8_t* above, int width, int height, uint8_t* below);
