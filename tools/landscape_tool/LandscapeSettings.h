#pragma once
// Every setting of the fractal landscape as a command-line option, one
// definition for the program, veldt-landscape and the tests. The defaults are
// the program's own landscape (material "Sorn", Depth 7, Amplitude 30, sea
// level at half the amplitude below zero, seed 0, ...); the rest keep the
// landscape source's defaults.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace CLI {
class App;
}
class tGLFractalHDS;
class TGLTerrainRenderer;

struct LandscapeSettings {
    std::string MaterialName = "Sorn";
    int TextureScale = 4;
    bool LandCover = false;
    bool Sea = true;
    int Amplitude = 30;
    std::optional<float> SeaLevel;  // unset: -Amplitude * 0.5, as the program computes it
    int Depth = 7;
    bool Cyclic = true;
    bool Shadows = true;
    bool Lighting = true;
    std::array<float, 3> LightDirection = {1, 0.5f, 1};
    bool KeepNormals = true;

    bool LightSmoothing = true;
    float SeaTransparency = 0;
    float AmbientLight = 0.5f;
    int32_t Seed = 0;
    bool PrimerLandscape = false;
    std::array<float, 3> LightColor = {1, 1, 1};
    bool ErosionByRain = true;
    float RainErosionRate = 0.5f;
    float RainDepositRate = 0.5f;
    bool ErosionByLife = true;
    float LifeCentreWeight = 1.0f;
    bool ErosionBySea = false;
    float SeaErosionBand = 0.01f;
    bool Terraces = false;
    int TerraceCount = 0;
    float Roughness = 0.4f;

    // Halved before the sign changes: -Amplitude overflows for the lowest int.
    float EffectiveSeaLevel() const { return SeaLevel ? *SeaLevel : static_cast<float>(-(Amplitude * 0.5)); }
};

// Declares one option per setting on app, bound to settings (which holds the
// defaults). The help of each option states its default once.
void AddLandscapeOptions(CLI::App& app, LandscapeSettings& settings);

// Help formatting for apps with landscape options: a switch shows as
// "--sea, --no-sea" (its default is in its description).
void UseLandscapeHelpFormat(CLI::App& app);

// The largest depth whose light map fits with the given texture scale (0 when none does).
int MaxDepthForTextureScale(int textureScale);

// The most light-map texels a build may take: ((2^depth + 1) * texture scale)
// squared, whether or not land cover is on. A little more than depth 14 at
// texture scale 1 and depth 12 at scale 4 need (about 1 GB of singles); the
// land-cover steps cost time in proportion to it.
inline constexpr int64_t kMaxLightMapTexels = int64_t{16400} * 16400;

// Throws Exception, naming the option, for a setting the build cannot honour
// or that cannot make a landscape (one that would come out flat).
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

// Links the landscape to the renderer and sets every setting, in the order
// the program sets its own (renderer first, so that Depth sizes its tiles).
void ApplyLandscapeSettings(const LandscapeSettings& settings, tGLFractalHDS& landscape, TGLTerrainRenderer& renderer);

// The settings by their property names.
nlohmann::json LandscapeSettingsJson(const LandscapeSettings& settings);
