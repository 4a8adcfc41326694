/*
 * Describes the landscape settings as rows of one table, each row pairing a pointer to a member of
 * LandscapeSettings with its option name, property name, help and default. The functions after it
 * read, write, default, print and export settings through those rows, so a new row is picked up by
 * all of them. Defaults come in two passes: the fixed ones first, then those computed from other
 * settings, which read what the first pass wrote. Row order matters, because
 * ApplyFollowingDefaults matches its flags to rows by index.
 */
#include "landscape/LandscapeSettingTable.h"

#include "base/Exceptions.h"
#include "base/JsonSingle.h"
#include "landscape/LandscapeSettingChecks.h"
#include "terrain/GLHeightData.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace {

using S = LandscapeSettings;

// T is deduced from both the member and the default, so the two must agree exactly: a text default
// has to be a std::string and a single needs its f suffix, or the call does not compile.
template <typename T>
LandscapeSetting Setting(std::string option, std::string property, T S::*field, T programDefault, std::string help) {
    LandscapeSetting setting;
    setting.Option = std::move(option);
    setting.Property = std::move(property);
    setting.Help = std::move(help);
    setting.Field = field;
    setting.Default = std::move(programDefault);
    return setting;
}

// One visitor made of several lambdas.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} take its base types from the lambdas in the braces, whose types cannot be
// written out.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Stream formatting gives up to six significant digits without trailing zeros: 0.4f reads "0.4",
// where std::to_string would give "0.400000". It suits messages and help, not an exact round trip.
std::string NumberText(const auto& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Takes and returns the row by value, so that a range can be wrapped around a Setting call inside
// the table's braces. An empty maximum means no upper limit; a switch given as the last part makes
// the range apply only while that switch is on.
LandscapeSetting Within(LandscapeSetting setting, LandscapeSettingRange range) {
    setting.Range = std::move(range);
    return setting;
}

// The terrace count's default of 0 lies below its own minimum of 1. That passes validation because
// the range is tied to Terraces, so switching terraces on without giving a count is refused.
std::vector<LandscapeSetting> MakeTable() {
    // Shared by the texture-scale default and the depth help, so the largest depth quoted there
    // follows the default. At scale 4, depth 12 gives 4097 * 4 = 16388 texels a side, which fits;
    // depth 13 gives 8193 * 4 = 32772, above kMaxLightMapSide.
    const int programTextureScale = 4;
    return {
        Setting("material-name", "MaterialName", &S::MaterialName, std::string("Sorn"),
                "Material of every tile without land cover"),
        Within(Setting("texture-scale", "TextureScale", &S::TextureScale, programTextureScale,
                       "Light-map texels per map cell; texture-coordinate scale of the tiles without land cover. "
                       "The light map, ((2^depth + 1) * scale)^2 texels, may have at most " +
                           std::to_string(kMaxLightMapTexels)),
               {1, std::nullopt, "cannot be built: it must be at least 1"}),
        Setting("land-cover", "LandCover", &S::LandCover, false,
                "Compute normals, light map and one ground texture per tile"),
        Setting("sea", "Sea", &S::Sea, true, "Flatten everything below the sea level into a sea floor"),
        Within(Setting("amplitude", "Amplitude", &S::Amplitude, 30,
                       "Height scale in height units (" + std::to_string(kMapUnitsPerHeightUnit) +
                           " map units each), at least 1"),
               {1, std::nullopt,
                "cannot make a landscape: it must be at least 1 (a smaller amplitude gives a flat or upside-down "
                "map)"}),
        [] {
            LandscapeSetting seaLevel =
                Setting("sea-level", "SeaLevel", &S::SeaLevel, -15.0f, "Sea level in height units");
            // Halved before the sign changes: -Amplitude overflows for the lowest int.
            seaLevel.DefaultFrom = [](const S& s) {
                // Multiplying by 0.5 in double also keeps the half of an odd amplitude: 31 gives
                // -15.5. The fixed default of -15 is this rule at the default amplitude of 30.
                return LandscapeSettingValue(static_cast<float>(-(s.Amplitude * 0.5)));
            };
            // Written by hand, so it must change together with the rule above.
            seaLevel.DefaultFromText = "-amplitude / 2";
            return seaLevel;
        }(),
        Within(Setting("depth", "Depth", &S::Depth, 7,
                       "Subdivision levels: the map has 2^depth cells per side. " + std::to_string(kMinLandscapeDepth) +
                           " to " + std::to_string(kMaxLandscapeDepth) +
                           ", as long as (2^depth + 1) x texture scale <= " + std::to_string(kMaxLightMapSide) +
                           ", so at most " + std::to_string(MaxDepthForTextureScale(programTextureScale)) +
                           " with the default texture scale " + std::to_string(programTextureScale)),
               {kMinLandscapeDepth, kMaxLandscapeDepth,
                "cannot be built: the depth must be " + std::to_string(kMinLandscapeDepth) + " to " +
                    std::to_string(kMaxLandscapeDepth)}),
        Setting("cyclic", "Cyclic", &S::Cyclic, true, "Make the landscape tile seamlessly"),
        Setting("shadows", "Shadows", &S::Shadows, true, "Cast shadows into the light map"),
        Setting("lighting", "Lighting", &S::Lighting, true, "Compute the light map (with land cover)"),
        [] {
            LandscapeSetting direction =
                Setting("light-direction", "LightDirection", &S::LightDirection, TVector{1, 0.5f, 1, 0},
                        "Direction in which the light travels (x along the first map index, y up, z along the second), "
                        "not normalised");
            // The program's own landscape takes (1, 0.5, 1), which travels
            // upwards: every cell would lie in its own shadow. It is never
            // seen, since without land cover there is no light map; with land
            // cover the light comes from above instead.
            direction.DefaultFrom = [programDefault = direction.Default](const S& s) {
                // The fixed default is captured by copy, since the rule is called long after the
                // local row has gone.
                return s.LandCover ? LandscapeSettingValue(kLandCoverLightDirection) : programDefault;
            };
            direction.DefaultFromText = "with --land-cover " + SettingValueText(kLandCoverLightDirection) +
                                        " (from above at an angle); else " + SettingValueText(direction.Default);
            // Makes CheckSetting refuse a zero vector, or one whose length underflows or overflows
            // in single precision.
            direction.NeedsLength = true;
            return direction;
        }(),
        Setting("keep-normals", "KeepNormals", &S::KeepNormals, true, "Keep the normal map after the build"),

        Setting("light-smoothing", "LightSmoothing", &S::LightSmoothing, true, "Smooth the light map"),
        Setting("sea-transparency", "SeaTransparency", &S::SeaTransparency, 0.0f,
                "Depth below the sea level, in height units, over which the sea floor keeps some relief"),
        Setting("ambient-light", "AmbientLight", &S::AmbientLight, 0.5f, "Ambient share of the light-map colour"),
        Setting("seed", "Seed", &S::Seed, 0, "Seed of the relief generator"),
        Setting("primer-landscape", "PrimerLandscape", &S::PrimerLandscape, false,
                "Keep heights already in the map as fixed points"),
        Setting("light-color", "LightColor", &S::LightColor, TVector{1, 1, 1, 0}, "Colour of the light"),
        Setting("erosion-by-rain", "ErosionByRain", &S::ErosionByRain, true,
                "Let one drop of rain per cell run downhill"),
        Setting("rain-erosion-rate", "RainErosionRate", &S::RainErosionRate, 0.5f,
                "Material a drop takes from each cell it leaves"),
        Setting("rain-deposit-rate", "RainDepositRate", &S::RainDepositRate, 0.5f,
                "Material a drop leaves in the pit where it ends"),
        Setting("erosion-by-life", "ErosionByLife", &S::ErosionByLife, true,
                "Smooth the relief once with the neighbours' weights"),
        Setting("life-centre-weight", "LifeCentreWeight", &S::LifeCentreWeight, 1.0f,
                "Weight of the cell itself in that smoothing"),
        Setting("erosion-by-sea", "ErosionBySea", &S::ErosionBySea, false, "Flatten a thin band around the sea level"),
        Setting("sea-erosion-band", "SeaErosionBand", &S::SeaErosionBand, 0.01f,
                "Half width of that band, in height units"),
        Setting("terraces", "Terraces", &S::Terraces, false, "Quantise the heights into terraces"),
        Within(Setting("terrace-count", "TerraceCount", &S::TerraceCount, 0,
                       "Number of terraces between the sea and the top (>= 1 with --terraces)"),
               {1, std::nullopt, "cannot be built: with --terraces it must be at least 1", &S::Terraces}),
        Setting("roughness", "Roughness", &S::Roughness, 0.4f, "Factor applied to the random offsets at every level"),
    };
}

}  // namespace

// Built on the first call and kept for the rest of the run, so references to rows stay valid; the
// language makes that first call safe between threads. Nothing MakeTable calls may ask for the
// table, as it would re-enter its own initialisation.
const std::vector<LandscapeSetting>& LandscapeSettingTable() {
    static const std::vector<LandscapeSetting> table = MakeTable();
    return table;
}

LandscapeSettingValue ValueOf(const LandscapeSetting& setting, const LandscapeSettings& settings) {
    return std::visit([&settings](auto field) { return LandscapeSettingValue(settings.*field); }, setting.Field);
}

// The value must hold exactly the member's type: an int given for a single throws instead of being
// converted. The throw comes before the assignment, so settings are then unchanged.
void SetValue(const LandscapeSetting& setting, LandscapeSettings& settings, const LandscapeSettingValue& value) {
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            const T* typed = std::get_if<T>(&value);
            if (!typed) throw Exception("The value given for --" + setting.Option + " is of the wrong kind");
            settings.*field = *typed;
        },
        setting.Field);
}

// given holds one flag per table row; rows past its end count as not given, so an empty list
// recomputes each following default. Call it after the given options are stored, since it
// overwrites what stands in the other following settings: amplitude 40 without a sea level gives
// -20. Rules run in row order, so one that read another following setting would need the later
// row.
void ApplyFollowingDefaults(LandscapeSettings& settings, const std::vector<bool>& given) {
    const std::vector<LandscapeSetting>& table = LandscapeSettingTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].DefaultFrom && !(i < given.size() && given[i]))
            SetValue(table[i], settings, table[i].DefaultFrom(settings));
    }
}

LandscapeSettings ProgramLandscapeSettings() {
    LandscapeSettings settings;
    // The whole table is written before any rule runs, because the sea level's rule reads
    // Amplitude and the light direction's reads LandCover.
    for (const LandscapeSetting& setting : LandscapeSettingTable()) SetValue(setting, settings, setting.Default);
    ApplyFollowingDefaults(settings, {});
    return settings;
}

// The bool and vector lambdas win over the generic one, which takes numbers and strings; without
// the first, a switch would read "1" or "0". A vector shows x, y and z only.
std::string SettingValueText(const LandscapeSettingValue& value) {
    return std::visit(
        Overloaded{
            [](bool v) -> std::string { return v ? "on" : "off"; },
            [](const TVector& v) { return NumberText(v.x) + "," + NumberText(v.y) + "," + NumberText(v.z); },
            [](const auto& v) { return NumberText(v); },
        },
        value);
}

// Keys are the rows' Property names, not the option names. Singles go through JsonSingle instead
// of the library's own conversion, which widens to double and would write 0.4f as
// 0.4000000059604645. A vector becomes an array of three, without its fourth component.
nlohmann::json LandscapeSettingsJson(const LandscapeSettings& settings) {
    const Overloaded json{
        [](float v) -> nlohmann::json { return JsonSingle(v); },
        [](const TVector& v) -> nlohmann::json {
            return nlohmann::json::array({JsonSingle(v.x), JsonSingle(v.y), JsonSingle(v.z)});
        },
        [](const auto& v) -> nlohmann::json { return v; },
    };
    nlohmann::json result = nlohmann::json::object();
    for (const LandscapeSetting& setting : LandscapeSettingTable())
        result[setting.Property] = std::visit(json, ValueOf(setting, settings));
    return result;
}
