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

    float EffectiveSeaLevel() const { return SeaLevel ? *SeaLevel : static_cast<float>(-Amplitude * 0.5); }
};

// Declares one option per setting on app, bound to settings (which holds the
// defaults). The help of each option states its default once.
void AddLandscapeOptions(CLI::App& app, LandscapeSettings& settings);

// Help formatting for apps with landscape options: a switch shows as
// "--sea, --no-sea" (its default is in its description).
void UseLandscapeHelpFormat(CLI::App& app);

// The largest depth whose light map fits with the given texture scale (0 when none does).
int MaxDepthForTextureScale(int textureScale);

// Throws Exception, naming the option, for a setting the build cannot honour.
void ValidateLandscapeSettings(const LandscapeSettings& settings);

// Links the landscape to the renderer and sets every setting, in the order
// the program sets its own (renderer first, so that Depth sizes its tiles).
void ApplyLandscapeSettings(const LandscapeSettings& settings, tGLFractalHDS& landscape,
                            TGLTerrainRenderer& renderer);

// The settings by their property names.
nlohmann::json LandscapeSettingsJson(const LandscapeSettings& settings);
