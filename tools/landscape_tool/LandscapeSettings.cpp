/*
 * Carries one LandscapeSettings through the tool: its fields are bound to command-line options,
 * checked, passed to the landscape generator and written out as JSON. The checks come between
 * parsing and applying, because applying does none of its own. When heights are preset by a
 * primer, the check of the sea level against the relief has to wait until those heights are known,
 * so it can also be called separately. The sea level may be left unset; the code that uses it asks
 * EffectiveSeaLevel for the value.
 */
#include "tools/landscape_tool/LandscapeSettings.h"

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/HeightExport.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace {

constexpr int kMinDepth = 1;
// Depth 14 means 2^14 + 1 = 16385 heights per side. It leaves room for texture scale 1 only, as
// scale 2 would need 32770 texels per side.
constexpr int kMaxDepth = 14;
// The light map has ((2^depth + 1) * texture scale) texels per side, at most this many.
constexpr int64_t kMaxLightMapSide = 32768;

template <typename T>
std::string Text(const T& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string WithDefault(const std::string& description, const std::string& defaultText) {
    return description + " (default: " + defaultText + ")";
}

// CLI11 keeps a reference to value and writes to it while parsing, so the variable must outlive
// the parse. The default shown in the help is the value held at this moment, so defaults must be
// in place before the option is added.
template <typename T>
void AddValue(CLI::App& app, const std::string& name, T& value, const std::string& description) {
    app.add_option("--" + name, value, WithDefault(description, Text(value)));
}

void AddSwitch(CLI::App& app, const std::string& name, bool& value, const std::string& description) {
    // The exclamation mark tells CLI11 that the second name stores false: for "sea", --sea turns
    // the value on and --no-sea turns it off.
    app.add_flag("--" + name + ",!--no-" + name, value, WithDefault(description, value ? "on" : "off"));
}

// The delimiter lets the three numbers come as one argument such as 1,2,3, the same form in which
// the default is shown.
void AddTriple(CLI::App& app, const std::string& name, std::array<float, 3>& value, const std::string& description) {
    app.add_option("--" + name, value,
                   WithDefault(description, Text(value[0]) + "," + Text(value[1]) + "," + Text(value[2])))
        ->delimiter(',')
        ->type_name("X,Y,Z");
}

// A NaN makes every ordered comparison false, so it would slip through range checks written as
// "less than"; it has to be refused explicitly.
void RequireFinite(float value, const std::string& option) {
    if (!std::isfinite(value)) throw Exception("--" + option + " must be a finite number");
}

// Serves the light's direction and its colour alike; the fourth component is 0 for both.
TVector AsVector(const std::array<float, 3>& v) { return {v[0], v[1], v[2], 0}; }

nlohmann::json Triple(const std::array<float, 3>& v) {
    return nlohmann::json::array({JsonSingle(v[0]), JsonSingle(v[1]), JsonSingle(v[2])});
}

// Shows a switch's names without CLI11's "{false}" mark on its negated name.
class SwitchNameFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        // Only options with a negated name need the special treatment; the rest keep CLI11's own
        // text.
        if (positional || option->get_fnames().empty()) return CLI::Formatter::make_option_name(option, positional);
        std::string names;
        // Long names are stored without dashes, so they are added back here, giving "--sea,
        // --no-sea". Short names are not listed, and an option with no long name falls back to
        // CLI11's text.
        for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
        return names.empty() ? CLI::Formatter::make_option_name(option, positional) : names;
    }
};

}  // namespace

// Climbs one level at a time while the next one still fits. With scale 4, depth 12 needs 4097 * 4
// = 16388 texels per side, while depth 13 would need 32772 and break the side limit, so the result
// is at most 12. A scale too large even for depth 1 gives 0, which is below every permitted depth.
// Expects a scale of at least 1.
int MaxDepthForTextureScale(int textureScale) {
    int depth = 0;
    // The light map's side and its texels in all are limited.
    auto fits = [textureScale](int d) {
        // Computed in 64 bits because the scale comes straight from the user and the product can
        // exceed an int.
        const int64_t side = ((int64_t{1} << d) + 1) * textureScale;
        // The side is tested first, so the square is computed only for sides that passed and
        // cannot overflow.
        return side <= kMaxLightMapSide && side * side <= kMaxLightMapTexels;
    };
    while (depth < kMaxDepth && fits(depth + 1)) ++depth;
    return depth;
}

void UseLandscapeHelpFormat(CLI::App& app) { app.formatter(std::make_shared<SwitchNameFormatter>()); }

// Binds the options to the fields of s, so s must stay in place until parsing is done and must
// already hold the defaults, which go into the help texts.
void AddLandscapeOptions(CLI::App& app, LandscapeSettings& s) {
    AddValue(app, "material-name", s.MaterialName, "Material of every tile without land cover");
    AddValue(app, "texture-scale", s.TextureScale,
             "Light-map texels per map cell; texture-coordinate scale of the tiles without land cover. "
             "The light map, ((2^depth + 1) * scale)^2 texels, may have at most " +
                 std::to_string(kMaxLightMapTexels));
    AddSwitch(app, "land-cover", s.LandCover, "Compute normals, light map and one ground texture per tile");
    AddSwitch(app, "sea", s.Sea, "Flatten everything below the sea level into a sea floor");
    AddValue(
        app, "amplitude", s.Amplitude,
        "Height scale in height units (" + std::to_string(kMapUnitsPerHeightUnit) + " map units each), at least 1");
    // Does not use AddValue because the field is optional and has no value to print; the help
    // shows the rule for the default instead. Leaving it unset keeps it apart from a level the
    // user chose.
    app.add_option("--sea-level", s.SeaLevel, WithDefault("Sea level in height units", "-amplitude / 2"))
        ->type_name("FLOAT");
    // The limit named at the end of this text is worked out for the scale s holds now, not for one
    // given later on the command line; ValidateLandscapeSettings tests the actual pair.
    AddValue(app, "depth", s.Depth,
             "Subdivision levels: the map has 2^depth cells per side. " + std::to_string(kMinDepth) + " to " +
                 std::to_string(kMaxDepth) +
                 ", as long as (2^depth + 1) x texture scale <= " + std::to_string(kMaxLightMapSide) + ", so at most " +
                 std::to_string(MaxDepthForTextureScale(s.TextureScale)) + " with the default texture scale " +
                 std::to_string(s.TextureScale));
    AddSwitch(app, "cyclic", s.Cyclic, "Make the landscape tile seamlessly");
    AddSwitch(app, "shadows", s.Shadows, "Cast shadows into the light map");
    AddSwitch(app, "lighting", s.Lighting, "Compute the light map (with land cover)");
    AddTriple(app, "light-direction", s.LightDirection, "Direction of the light, not normalised");
    AddSwitch(app, "keep-normals", s.KeepNormals, "Keep the normal map after the build");

    AddSwitch(app, "light-smoothing", s.LightSmoothing, "Smooth the light map");
    AddValue(app, "sea-transparency", s.SeaTransparency,
             "Depth below the sea level, in height units, over which the sea floor keeps some relief");
    AddValue(app, "ambient-light", s.AmbientLight, "Ambient share of the light-map colour");
    AddValue(app, "seed", s.Seed, "Seed of the relief generator");
    AddSwitch(app, "primer-landscape", s.PrimerLandscape, "Keep heights already in the map as fixed points");
    AddTriple(app, "light-color", s.LightColor, "Colour of the light");
    AddSwitch(app, "erosion-by-rain", s.ErosionByRain, "Let one drop of rain per cell run downhill");
    AddValue(app, "rain-erosion-rate", s.RainErosionRate, "Material a drop takes from each cell it leaves");
    AddValue(app, "rain-deposit-rate", s.RainDepositRate, "Material a drop leaves in the pit where it ends");
    AddSwitch(app, "erosion-by-life", s.ErosionByLife, "Smooth the relief once with the neighbours' weights");
    AddValue(app, "life-centre-weight", s.LifeCentreWeight, "Weight of the cell itself in that smoothing");
    AddSwitch(app, "erosion-by-sea", s.ErosionBySea, "Flatten a thin band around the sea level");
    AddValue(app, "sea-erosion-band", s.SeaErosionBand, "Half width of that band, in height units");
    AddSwitch(app, "terraces", s.Terraces, "Quantise the heights into terraces");
    AddValue(app, "terrace-count", s.TerraceCount,
             "Number of terraces between the sea and the top (>= 1 with --terraces)");
    // HighestPossibleHeight multiplies by this factor once per level, so its bound grows quickly
    // for values above 1.
    AddValue(app, "roughness", s.Roughness, "Factor applied to the random offsets at every level");
}

// Throws at the first setting that fails, naming its option. The order matters: depth and texture
// scale are each checked alone before they are checked together.
void ValidateLandscapeSettings(const LandscapeSettings& s) {
    if (s.Depth < kMinDepth || s.Depth > kMaxDepth) {
        throw Exception("--depth " + std::to_string(s.Depth) + " cannot be built: the depth must be " +
                        std::to_string(kMinDepth) + " to " + std::to_string(kMaxDepth));
    }
    // The count is judged only when terraces are on; otherwise any number passes.
    if (s.Terraces && s.TerraceCount < 1) {
        throw Exception("--terrace-count " + std::to_string(s.TerraceCount) +
                        " cannot be built: with --terraces it must be at least 1");
    }
    if (s.TextureScale < 1) {
        throw Exception("--texture-scale " + std::to_string(s.TextureScale) +
                        " cannot be built: it must be at least 1");
    }
    // Relies on the scale being at least 1, as checked just above.
    if (s.Depth > MaxDepthForTextureScale(s.TextureScale)) {
        // The depth is at most 14 by now, so the shift is small; the 64-bit type is for the scale,
        // as 16385 * 200000 already exceeds an int.
        const int64_t lightMapSide = ((int64_t{1} << s.Depth) + 1) * s.TextureScale;
        throw Exception("--texture-scale " + std::to_string(s.TextureScale) + " is too large for --depth " +
                        std::to_string(s.Depth) + ": the light map would have " + std::to_string(lightMapSide) + " x " +
                        std::to_string(lightMapSide) + " texels, more than the " + std::to_string(kMaxLightMapTexels) +
                        " allowed");
    }
    if (s.Amplitude < 1) {
        throw Exception("--amplitude " + std::to_string(s.Amplitude) +
                        " cannot make a landscape: it must be at least 1 (a smaller amplitude gives a flat or "
                        "upside-down map)");
    }
    // Tested only when the user gave a level; the value used in its absence meets the range check
    // in CheckSeaBelowRelief.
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
    // A primer's heights are checked once they are read.
    if (!s.PrimerLandscape) CheckSeaBelowRelief(s, std::nullopt);
}

// Gives an upper bound in map units, the unit highestPreset must have too. With roughness 0.5,
// depth 2 and no cyclic edge, it is 1 + 1.4 * 0.5 + 1.4 * 0.25 = 2.05 times the amplitude.
double HighestPossibleHeight(const LandscapeSettings& s, std::optional<float> highestPreset) {
    // The generator starts from the corners (0 when cyclic, else an offset of
    // at most the amplitude), takes averages, which never exceed what they
    // average, and adds at level k an offset of at most 1.4 * amplitude *
    // roughness^k. The shaping steps only lower or level heights.
    const double amplitude = static_cast<double>(s.Amplitude) * kMapUnitsPerHeightUnit;
    double highest = s.Cyclic ? 0.0 : amplitude;
    // A preset height can feed the averages, so the bound must start no lower than the highest
    // one; a lower preset changes nothing.
    if (highestPreset) highest = std::max(highest, static_cast<double>(*highestPreset));
    double offset = amplitude;
    for (int level = 1; level <= s.Depth; ++level) {
        // The sign of the roughness only turns offsets around, so its size alone counts for the
        // bound.
        offset *= std::fabs(s.Roughness);
        highest += 1.4 * offset;
    }
    return highest;
}

// Throws when the sea level does not fit the tiles or would drown the whole map.
// ValidateLandscapeSettings calls it without a preset height only when no primer is used. With a
// primer, the caller has to pass the highest preset height once the map is read, because a high
// peak may rise above a sea level that the settings alone could not reach.
void CheckSeaBelowRelief(const LandscapeSettings& s, std::optional<float> highestPreset) {
    if (!s.Sea) return;
    const double seaLevel = static_cast<double>(s.EffectiveSeaLevel()) * kMapUnitsPerHeightUnit;
    // Written as a negated range so that a NaN is refused as well.
    if (!(seaLevel >= -32768.0 && seaLevel <= 32767.0)) {
        std::ostringstream message;
        message << "--sea-level " << s.EffectiveSeaLevel()
                << " cannot be built: it is beyond the 16-bit tile range -32768 .. 32767 map units (256 height units)";
        throw Exception(message.str());
    }
    // Rain with negative rates, a smoothing with a negative weight and
    // terraces can raise heights; the bound holds only without them.
    const bool rainRaises = s.ErosionByRain && (s.RainErosionRate < 0 || s.RainDepositRate < 0);
    const bool lifeRaises = s.ErosionByLife && s.LifeCentreWeight < 0;
    // Comes after the range check, which therefore holds for these settings too.
    if (rainRaises || lifeRaises || s.Terraces) return;
    // The sea step turns every height more than the transparency under the
    // sea level into one flat floor. A little room is left for the rounding
    // of the singles the generator sums in.
    const double highest = HighestPossibleHeight(s, highestPreset);
    // Both sides are in map units. For a highest height of 1000 the margin is 1000 * 0.001 + 1 =
    // 2, so a level is refused only if it is still above 1002 after the transparency is
    // subtracted. The added 1 keeps some margin when the highest height is 0.
    if (seaLevel - static_cast<double>(s.SeaTransparency) * kMapUnitsPerHeightUnit >
        highest + std::fabs(highest) * 0.001 + 1) {
        std::ostringstream message;
        message << "--sea-level " << s.EffectiveSeaLevel()
                << " cannot make a landscape: every height these settings can give (at most "
                << highest / kMapUnitsPerHeightUnit
                << " height units) lies under it by more than the sea transparency (" << s.SeaTransparency
                << "), so the whole map would be flat sea floor";
        throw Exception(message.str());
    }
}

// Copies the settings over without checking them, so they should have passed
// ValidateLandscapeSettings first. A new field needs a line here as well as in AddLandscapeOptions
// and LandscapeSettingsJson; without this one it would be parsed and reported but have no effect
// on the landscape.
void ApplyLandscapeSettings(const LandscapeSettings& s, tGLFractalHDS& landscape, TGLTerrainRenderer& renderer) {
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetMaterialName(s.MaterialName);
    landscape.SetTextureScale(s.TextureScale);
    landscape.SetLandCover(s.LandCover);
    landscape.SetSea(s.Sea);
    landscape.SetAmplitude(s.Amplitude);
    // The generator gets a definite number here, even when the user gave no sea level.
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

// Records the sea level that ApplyLandscapeSettings passes on, not whether the user set it. The
// nested braces become a JSON object only because every entry is a pair that starts with a string;
// one entry of another shape would turn the whole result into an array.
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
