#pragma once
// The checks a landscape's settings pass before a build: each setting's own
// range (from LandscapeSettingTable) and the rules that join settings (the
// light map's size, a sea under the relief). Messages name the option.

#include <cstdint>
#include <optional>

#include "landscape/LandscapeSettings.h"

// The largest depth whose light map fits with the given texture scale (0 when none does).
int MaxDepthForTextureScale(int textureScale);

// The most light-map texels a build may take: ((2^depth + 1) * texture scale)
// squared, whether or not land cover is on. A little more than depth 14 at
// texture scale 1 and depth 12 at scale 4 need (about 1 GB of singles); the
// land-cover steps cost time in proportion to it.
inline constexpr int64_t kMaxLightMapTexels = int64_t{16400} * 16400;
// The light map has ((2^depth + 1) * texture scale) texels per side, at most this many.
inline constexpr int64_t kMaxLightMapSide = 32768;

// Throws Exception, naming the option, for a setting the build cannot honour
// or that cannot make a landscape (one that would come out flat): each row's
// range and finiteness, then the rules that join settings.
void ValidateLandscapeSettings(const LandscapeSettings& settings);

// The highest height, in map units, the relief generator can give with these
// settings on a map whose preset cells reach at most highestPreset (none: an
// empty map). Every later step keeps the heights at or below it.
double HighestPossibleHeight(const LandscapeSettings& settings, std::optional<float> highestPreset);

// Throws Exception when the sea is on and its level lies above every height
// the settings can give (the whole map would be flat sea floor).
// ValidateLandscapeSettings makes this check for an empty map; a caller that
// fills the map first checks again with the highest preset height.
void CheckSeaBelowRelief(const LandscapeSettings& settings, std::optional<float> highestPreset);
