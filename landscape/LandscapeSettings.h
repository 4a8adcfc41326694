#pragma once
// Every setting of a random landscape, as one value: what BuildLandscape
// (LandscapeBuild.h) builds from. The program and the tools fill one from
// their options (LandscapeSettingTable.h describes each setting once: option,
// help, default, range). The program's own landscape is
// ProgramLandscapeSettings().

#include <cstdint>
#include <string>

#include "base/VectorGeometry.h"

// The depths a fractal landscape can be built with: 2^depth cells per side.
inline constexpr int kMinLandscapeDepth = 1;
inline constexpr int kMaxLandscapeDepth = 14;

struct LandscapeSettings {
    std::string MaterialName;
    int TextureScale = 1;
    bool LandCover = false;
    bool Sea = false;
    int Amplitude = 0;
    float SeaLevel = 0;  // height units
    int Depth = 0;
    bool Cyclic = true;
    bool Shadows = false;
    bool Lighting = true;
    TVector LightDirection{-1, 0, -1, 0};  // as given, not normalised
    bool KeepNormals = false;

    bool LightSmoothing = true;
    float SeaTransparency = 0;  // height units
    float AmbientLight = 0.5f;
    int32_t Seed = 0;
    bool PrimerLandscape = false;
    TVector LightColor{1, 1, 1, 0};
    bool ErosionByRain = true;
    float RainErosionRate = 0.5f;
    float RainDepositRate = 0.5f;
    bool ErosionByLife = true;
    float LifeCentreWeight = 1.0f;
    bool ErosionBySea = false;
    float SeaErosionBand = 0.01f;  // height units
    bool Terraces = false;
    int TerraceCount = 0;
    float Roughness = 0;
};
