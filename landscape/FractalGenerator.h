#pragma once
// The seeded diamond-square generator behind the fractal landscape.

#include <cstdint>

#include "base/Random.h"
#include "landscape/LandscapeMaps.h"

// Sets random's state to seed, then draws and discards 50 values.
void SeedRandom(tRandomStream& random, int32_t seed);

// Seeds random with seed and fills the empty cells of map (a square of (N+1) x (N+1) cells) with a
// fractal relief of the given number of subdivision levels. Cells that do
// not hold exactly EmptyHeight are fixed points and are left alone. With
// cyclic the relief repeats with period N in both directions. minimum and
// maximum receive the range of the averages the generator computed, before
// their random offsets (1e38 and -1e38 if no cell was computed).
//
// Throws Exception when the map is not square, smaller than 2 x 2, or its
// side minus one is not a multiple of 2 to the power levels.
void GenerateFractalHeights(int levels, int32_t seed, int amplitude, tMapOfSingle& map, bool cyclic, float roughness,
                            float& minimum, float& maximum, tRandomStream& random);

// Mean of the four diagonal neighbours at distance h of cell (x, y), summed
// in single precision; widens [minimum, maximum] to include it.
float DiamondAverage(const tMapOfSingle& map, int x, int y, int h, float& minimum, float& maximum);

// Mean of those of the four axis neighbours at distance h of cell (x, y)
// that lie inside the map (never wrapping); widens [minimum, maximum] to
// include it.
float SquareAverage(const tMapOfSingle& map, int x, int y, int h, float& minimum, float& maximum);
