#include "tools/landscape_tool/LandscapeSettings.h"

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/HeightExport.h"

#include <cmath>
#include <sstream>

namespace {

constexpr int kMinDepth = 1;
constexpr int kMaxDepth = 14;

void AddSwitch(CLI::App& app, const std::string& name, bool& value, const std::string& description) {
    app.add_flag("--" + name + ",!--no-" + name, value,
                 description + " (default: " + (value ? "on" : "off") + ")");
}

void AddTriple(CLI::App& app, const std::string& name, std::array<float, 3>& value, const std::string& description) {
    std::ostringstream defaults;
    defaults << value[0] << "," << value[1] << "," << value[2];
    app.add_option("--" + name, value, description + " (default: " + defaults.str() + ")")
        ->delimiter(',')
        ->type_name("X,Y,Z");
}

void RequireFinite(float value, const std::string& option) {
    if (!std::isfinite(value)) throw Exception("--" + option + " must be a finite number");
}

TVector AsVector(const std::array<float, 3>& v) { return {v[0], v[1], v[2], 0}; }

nlohmann::json Triple(const std::array<float, 3>& v) {
    return nlohmann::json::array({JsonSingle(v[0]), JsonSingle(v[1]), JsonSingle(v[2])});
}

}  // namespace

void AddLandscapeOptions(CLI::App& app, LandscapeSettings& s) {
    app.add_option("--material-name", s.MaterialName, "Material of every tile without land cover")
        ->capture_default_str();
    app.add_option("--texture-scale", s.TextureScale,
                   "Light-map texels per map cell; texture-coordinate scale of the tiles without land cover")
        ->capture_default_str();
    AddSwitch(app, "land-cover", s.LandCover, "Compute normals, light map and one ground texture per tile");
    AddSwitch(app, "sea", s.Sea, "Flatten everything below the sea level into a sea floor");
    app.add_option("--amplitude", s.Amplitude, "Height scale in height units (128 map units each)")
        ->capture_default_str();
    app.add_option("--sea-level", s.SeaLevel, "Sea level in height units (default: -amplitude / 2)");
    app.add_option("--depth", s.Depth,
                   "Subdivision levels, " + std::to_string(kMinDepth) + " to " + std::to_string(kMaxDepth) +
                       "; the map has 2^depth cells per side")
        ->capture_default_str();
    AddSwitch(app, "cyclic", s.Cyclic, "Make the landscape tile seamlessly");
    AddSwitch(app, "shadows", s.Shadows, "Cast shadows into the light map");
    AddSwitch(app, "lighting", s.Lighting, "Compute the light map (with land cover)");
    AddTriple(app, "light-direction", s.LightDirection, "Direction of the light, not normalised");
    AddSwitch(app, "keep-normals", s.KeepNormals, "Keep the normal map after the build");

    AddSwitch(app, "light-smoothing", s.LightSmoothing, "Smooth the light map");
    app.add_option("--sea-transparency", s.SeaTransparency,
                   "Depth below the sea level, in height units, over which the sea floor keeps some relief")
        ->capture_default_str();
    app.add_option("--ambient-light", s.AmbientLight, "Ambient share of the light-map colour")->capture_default_str();
    app.add_option("--seed", s.Seed, "Seed of the relief generator")->capture_default_str();
    AddSwitch(app, "primer-landscape", s.PrimerLandscape, "Keep heights already in the map as fixed points");
    AddTriple(app, "light-color", s.LightColor, "Colour of the light");
    AddSwitch(app, "erosion-by-rain", s.ErosionByRain, "Let one drop of rain per cell run downhill");
    app.add_option("--rain-erosion-rate", s.RainErosionRate, "Material a drop takes from each cell it leaves")
        ->capture_default_str();
    app.add_option("--rain-deposit-rate", s.RainDepositRate, "Material a drop leaves in the pit where it ends")
        ->capture_default_str();
    AddSwitch(app, "erosion-by-life", s.ErosionByLife, "Smooth the relief once with the neighbours' weights");
    app.add_option("--life-centre-weight", s.LifeCentreWeight, "Weight of the cell itself in that smoothing")
        ->capture_default_str();
    AddSwitch(app, "erosion-by-sea", s.ErosionBySea, "Flatten a thin band around the sea level");
    app.add_option("--sea-erosion-band", s.SeaErosionBand, "Half width of that band, in height units")
        ->capture_default_str();
    AddSwitch(app, "terraces", s.Terraces, "Quantise the heights into terraces");
    app.add_option("--terrace-count", s.TerraceCount, "Number of terraces between the sea and the top (>= 1 with --terraces)")
        ->capture_default_str();
    app.add_option("--roughness", s.Roughness, "Factor applied to the random offsets at every level")
        ->capture_default_str();
}

void ValidateLandscapeSettings(const LandscapeSettings& s) {
    if (s.Depth < kMinDepth || s.Depth > kMaxDepth) {
        throw Exception("--depth " + std::to_string(s.Depth) + " cannot be built: the depth must be " +
                        std::to_string(kMinDepth) + " to " + std::to_string(kMaxDepth));
    }
    if (s.Terraces && s.TerraceCount < 1) {
        throw Exception("--terrace-count " + std::to_string(s.TerraceCount) +
                        " cannot be built: with --terraces it must be at least 1");
    }
    if (s.TextureScale < 1) {
        throw Exception("--texture-scale " + std::to_string(s.TextureScale) + " cannot be built: it must be at least 1");
    }
    // The light map has ((2^depth + 1) * texture scale) texels per side.
    if (static_cast<int64_t>((1 << s.Depth) + 1) * s.TextureScale > 32768) {
        throw Exception("--texture-scale " + std::to_string(s.TextureScale) + " is too large for --depth " +
                        std::to_string(s.Depth) + ": the light map would exceed 32768 texels per side");
    }
    if (s.SeaLevel) RequireFinite(*s.SeaLevel, "sea-level");
    RequireFinite(s.SeaTransparency, "sea-transparency");
    RequireFinite(s.AmbientLight, "ambient-light");
    RequireFinite(s.RainErosionRate, "rain-erosion-rate");
    RequireFinite(s.RainDepositRate, "rain-deposit-rate");
    RequireFinite(s.LifeCentreWeight, "life-centre-weight");
    RequireFinite(s.SeaErosionBand, "sea-erosion-band");
    RequireFinite(s.Roughness, "roughness");
    for (float v : s.LightDirection) RequireFinite(v, "light-direction");
    for (float v : s.LightColor) RequireFinite(v, "light-color");
}

void ApplyLandscapeSettings(const LandscapeSettings& s, tGLFractalHDS& landscape, TGLTerrainRenderer& renderer) {
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetMaterialName(s.MaterialName);
    landscape.SetTextureScale(s.TextureScale);
    landscape.SetLandCover(s.LandCover);
    landscape.SetSea(s.Sea);
    landscape.SetAmplitude(s.Amplitude);
    landscape.SetSeaLevel(s.EffectiveSeaLevel());
    landscape.SetDepth(s.Depth);
    landscape.SetCyclic(s.Cyclic);
    landscape.SetShadows(s.Shadows);
    landscape.SetLighting(s.Lighting);
    landscape.SetLightDirection(AsVector(s.LightDirection));
    landscape.SetKeepNormals(s.KeepNormals);

    landscape.SetLightSmoothing(s.LightSmoothing);
    landscape.SetSeaTransparency(s.SeaTransparency);
    landscape.SetAmbientLight(s.AmbientLight);
    landscape.SetSeed(s.Seed);
    landscape.SetPrimerLandscape(s.PrimerLandscape);
    landscape.SetLightColor(AsVector(s.LightColor));
    landscape.SetErosionByRain(s.ErosionByRain);
    landscape.SetRainErosionRate(s.RainErosionRate);
    landscape.SetRainDepositRate(s.RainDepositRate);
    landscape.SetErosionByLife(s.ErosionByLife);
    landscape.SetLifeCentreWeight(s.LifeCentreWeight);
    landscape.SetErosionBySea(s.ErosionBySea);
    landscape.SetSeaErosionBand(s.SeaErosionBand);
    landscape.SetTerraces(s.Terraces);
    landscape.SetTerraceCount(s.TerraceCount);
    landscape.SetRoughness(s.Roughness);
}

nlohmann::json LandscapeSettingsJson(const LandscapeSettings& s) {
    return {
        {"MaterialName", s.MaterialName},
        {"TextureScale", s.TextureScale},
        {"LandCover", s.LandCover},
        {"Sea", s.Sea},
        {"Amplitude", s.Amplitude},
        {"SeaLevel", JsonSingle(s.EffectiveSeaLevel())},
        {"Depth", s.Depth},
        {"Cyclic", s.Cyclic},
        {"Shadows", s.Shadows},
        {"Lighting", s.Lighting},
        {"LightDirection", Triple(s.LightDirection)},
        {"KeepNormals", s.KeepNormals},
        {"LightSmoothing", s.LightSmoothing},
        {"SeaTransparency", JsonSingle(s.SeaTransparency)},
        {"AmbientLight", JsonSingle(s.AmbientLight)},
        {"Seed", s.Seed},
        {"PrimerLandscape", s.PrimerLandscape},
        {"LightColor", Triple(s.LightColor)},
        {"ErosionByRain", s.ErosionByRain},
        {"RainErosionRate", JsonSingle(s.RainErosionRate)},
        {"RainDepositRate", JsonSingle(s.RainDepositRate)},
        {"ErosionByLife", s.ErosionByLife},
        {"LifeCentreWeight", JsonSingle(s.LifeCentreWeight)},
        {"ErosionBySea", s.ErosionBySea},
        {"SeaErosionBand", JsonSingle(s.SeaErosionBand)},
        {"Terraces", s.Terraces},
        {"TerraceCount", s.TerraceCount},
        {"Roughness", JsonSingle(s.Roughness)},
    };
}
