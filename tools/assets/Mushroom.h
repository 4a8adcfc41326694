#pragma once
// "mushroom.3ds": the decorative model scattered over the ground. A tapering
// stem and a domed cap around the z axis, z up, its base at z = -40 and its
// top at z = 10. Three smoothing groups (stem, cap top, cap underside) make it
// smooth-shaded with hard edges where the stem meets the cap and under the
// cap's rim; mapping coordinates project the model from the side; one
// material. Faces are wound counter-clockwise seen from outside, so that the
// normals built from them point out of the solid.

#include <cstdint>
#include <vector>

#include "tools/assets/DataFile.h"

inline constexpr const char* kMushroomFileName = "mushroom.3ds";
inline constexpr const char* kMushroomMeshName = "Mushroom";
inline constexpr const char* kMushroomMaterialName = "MushroomSkin";
inline constexpr float kMushroomBaseZ = -40;
inline constexpr float kMushroomTopZ = 10;
inline constexpr int kMushroomSegments = 24;  // around the axis

// The smoothing group masks of the three surfaces (the bottom disc has none: flat).
inline constexpr std::uint32_t kStemGroup = 0x1, kCapTopGroup = 0x2, kCapUnderGroup = 0x4;

std::vector<std::uint8_t> MakeMushroom3DS();

DataFile MushroomFile();
