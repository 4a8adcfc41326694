#pragma once

#include "landscape/LandscapeMaps.h"

// Throws Exception naming the first cell whose height, rounded half to even
// as the tiles round it, falls outside the 16-bit tile range -32768 .. 32767
// map units (or is not a number).
void CheckTileRange(const tMapOfSingle& map);
