#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/options/LandscapeOptions.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Parses a command line of landscape options the way the tool does.
LandscapeSettings Parse(std::vector<std::string> arguments) {
    CLI::App app;
    LandscapeSettings settings;
    AddLandscapeOptions(app, settings, "Settings of the landscape");
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(arguments);
    return settings;
}

// A landscape linked to its renderer, unlinked again before either goes.
struct LinkedLandscape {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape{kProgramLandscapeName};
    ~LinkedLandscape() { landscape.SetTerrainRenderer(nullptr); }
};

}  // namespace

TEST(LandscapeSettings, DefaultsGiveTheProgramsLandscape) {
    const LandscapeSettings settings = Parse({});
    ASSERT_NO_THROW(ValidateLandscapeSettings(settings));
    LinkedLandscape linked;
    tRandomStream random;
    BuildAndShowLandscape(settings, random, linked.landscape, linked.renderer);
    const LandscapeSettings& l = linked.landscape.Settings();

    EXPECT_EQ(linked.landscape.TerrainRenderer(), &linked.renderer);
    EXPECT_EQ(linked.renderer.HeightDataSource(), &linked.landscape);
    EXPECT_EQ(l.MaterialName, "Sorn");
    EXPECT_EQ(l.TextureScale, 4);
    EXPECT_FALSE(l.LandCover);
    EXPECT_TRUE(l.Sea);
    EXPECT_EQ(l.Amplitude, 30);
    EXPECT_EQ(l.SeaLevel, -15.0f);
    EXPECT_EQ(l.Depth, 7);
    EXPECT_EQ(l.Seed, 0);
    EXPECT_EQ(linked.landscape.MapSize(), 128);
    EXPECT_TRUE(l.Cyclic);
    EXPECT_FALSE(linked.renderer.OnGetTerrainBounds);  // cyclic: unbounded
    EXPECT_TRUE(l.Shadows);
    EXPECT_TRUE(l.Lighting);
    EXPECT_EQ(l.LightDirection.x, 1.0f);
    EXPECT_EQ(l.LightDirection.y, 0.5f);
    EXPECT_EQ(l.LightDirection.z, 1.0f);
    EXPECT_EQ(l.LightDirection.w, 0.0f);
    EXPECT_TRUE(l.KeepNormals);
    // The maps give the renderer the tiles of a 128-cell map.
    EXPECT_EQ(linked.renderer.TileSize(), 32);
    EXPECT_EQ(linked.renderer.TilesPerTexture(), 4.0f);

    // The rest keep the landscape source's own defaults.
    EXPECT_TRUE(l.LightSmoothing);
    EXPECT_EQ(l.SeaTransparency, 0.0f);
    EXPECT_EQ(l.AmbientLight, 0.5f);
    EXPECT_EQ(l.Seed, 0);
    EXPECT_FALSE(l.PrimerLandscape);
    EXPECT_TRUE(l.ErosionByRain);
    EXPECT_EQ(l.RainErosionRate, 0.5f);
    EXPECT_EQ(l.RainDepositRate, 0.5f);
    EXPECT_TRUE(l.ErosionByLife);
    EXPECT_EQ(l.LifeCentreWeight, 1.0f);
    EXPECT_FALSE(l.ErosionBySea);
    EXPECT_EQ(l.SeaErosionBand, 0.01f);
    EXPECT_FALSE(l.Terraces);
    EXPECT_EQ(l.TerraceCount, 0);
    EXPECT_EQ(l.Roughness, 0.4f);
}

TEST(LandscapeSettings, OptionsReachTheLandscape) {
    struct Case {
        std::vector<std::string> arguments;
        std::function<bool(const LandscapeSettings&)> holds;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{"--amplitude", "50"},
         [](auto& l) { return l.Amplitude == 50 && l.SeaLevel == -25.0f; },
         "sea level follows the amplitude"},
        {{"--amplitude", "50", "--sea-level", "3.5"}, [](auto& l) { return l.SeaLevel == 3.5f; }, "explicit sea level"},
        {{"--depth", "8", "--no-cyclic"}, [](auto& l) { return l.Depth == 8 && !l.Cyclic; }, "depth and bounds"},
        {{"--no-sea", "--land-cover", "--no-shadows", "--no-lighting", "--no-keep-normals", "--no-light-smoothing"},
         [](auto& l) {
             return !l.Sea && l.LandCover && !l.Shadows && !l.Lighting && !l.KeepNormals && !l.LightSmoothing;
         },
         "switches off and on"},
        {{"--light-direction", "0,-1,2", "--light-color", "0.5,0.25,1"},
         [](auto& l) {
             return l.LightDirection.y == -1.0f && l.LightDirection.z == 2.0f && l.LightColor.x == 0.5f &&
                    l.LightColor.y == 0.25f && l.LightColor.w == 0.0f;
         },
         "vectors"},
        {{"--seed", "-7", "--roughness", "0.6", "--material-name", "Rock", "--texture-scale", "2"},
         [](auto& l) { return l.Seed == -7 && l.Roughness == 0.6f && l.MaterialName == "Rock" && l.TextureScale == 2; },
         "plain values"},
        {{"--terraces", "--terrace-count", "5", "--erosion-by-sea", "--sea-erosion-band", "0.5", "--no-erosion-by-rain",
          "--no-erosion-by-life", "--rain-erosion-rate", "0.25", "--rain-deposit-rate", "0.75", "--life-centre-weight",
          "3", "--sea-transparency", "2", "--ambient-light", "0.1", "--primer-landscape"},
         [](auto& l) {
             return l.Terraces && l.TerraceCount == 5 && l.ErosionBySea && l.SeaErosionBand == 0.5f &&
                    !l.ErosionByRain && !l.ErosionByLife && l.RainErosionRate == 0.25f && l.RainDepositRate == 0.75f &&
                    l.LifeCentreWeight == 3.0f && l.SeaTransparency == 2.0f && l.AmbientLight == 0.1f &&
                    l.PrimerLandscape;
         },
         "shaping settings"},
    };
    for (const Case& c : cases) {
        const LandscapeSettings settings = Parse(c.arguments);
        EXPECT_NO_THROW(ValidateLandscapeSettings(settings)) << c.what;
        EXPECT_TRUE(c.holds(settings)) << c.what;
    }
}

TEST(LandscapeSettings, SettingsThatCannotBeBuiltAreRefusedByOptionName) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--depth", "0"}, "--depth 0 cannot be built"},
        {{"--depth", "15"}, "--depth 15 cannot be built"},
        {{"--terraces"}, "--terrace-count 0 cannot be built"},
        {{"--terraces", "--terrace-count", "-1"}, "--terrace-count -1 cannot be built"},
        {{"--texture-scale", "0"}, "--texture-scale 0 cannot be built"},
        {{"--depth", "14", "--texture-scale", "2"}, "--texture-scale 2 is too large for --depth 14"},
        {{"--roughness", "inf"}, "--roughness must be a finite number"},
        {{"--sea-level", "-inf"}, "--sea-level must be a finite number"},
        {{"--light-direction", "1,inf,0"}, "--light-direction must be a finite number"},
        {{"--light-direction", "0,0,0"}, "--light-direction must not be of zero length"},
        {{"--light-direction", "0,-0,0"}, "--light-direction must not be of zero length"},
        // Lengths a single cannot hold once squared.
        {{"--light-direction", "1e-23,0,0"}, "--light-direction 1e-23,0,0 cannot be normalised in single precision"},
        {{"--light-direction", "1e20,0,0"}, "--light-direction 1e+20,0,0 cannot be normalised in single precision"},
        {{"--light-direction", "0,-3e-25,1e-24"}, "cannot be normalised in single precision"},
        {{"--light-direction", "0,0,1e-30"}, "cannot be normalised in single precision"},
        {{"--light-direction", "-2e30,1,1"}, "cannot be normalised in single precision"},
        // The light map's texels in all, not only its side, are limited.
        {{"--depth", "1", "--texture-scale", "10001"}, "the light map would have 30003 x 30003 texels"},
        {{"--depth", "13", "--texture-scale", "3"}, "--texture-scale 3 is too large for --depth 13"},
        // Settings that would give a flat map, or none at all.
        {{"--amplitude", "-2147483648"}, "--amplitude -2147483648 cannot make a landscape"},
        {{"--amplitude", "-2"}, "--amplitude -2 cannot make a landscape"},
        {{"--amplitude", "0"}, "--amplitude 0 cannot make a landscape"},
        {{"--sea-level", "40"}, "--sea-level 40 cannot make a landscape"},
        {{"--sea-level", "300"}, "beyond the 16-bit tile range"},
        {{"--no-cyclic", "--roughness", "0.1", "--sea-level", "35"}, "--sea-level 35 cannot make a landscape"},
    };
    for (const Case& c : cases) {
        const LandscapeSettings settings = Parse(c.arguments);
        try {
            ValidateLandscapeSettings(settings);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Terraces off: a terrace count of 0 is fine.
    EXPECT_NO_THROW(ValidateLandscapeSettings(Parse({"--terrace-count", "0"})));
    // A high sea is refused only where it floods every height the settings can give.
    for (const std::vector<std::string>& accepted : std::vector<std::vector<std::string>>{
             {"--sea-level", "20"},
             {"--sea-level", "40", "--no-sea"},
             {"--sea-level", "40", "--sea-transparency", "20"},
             {"--sea-level", "40", "--roughness", "0.6"},
             {"--sea-level", "40", "--primer-landscape"},  // the primer's heights are checked once read
             {"--depth", "14", "--texture-scale", "1"},
             {"--light-color", "0,0,0"},  // a black light has no direction to lose
             {"--light-direction", "0,0,1e-15"},  // short, but a single normalises it
         }) {
        EXPECT_NO_THROW(ValidateLandscapeSettings(Parse(accepted))) << accepted[0] << " " << accepted[1];
    }
    // The default sea level of the lowest amplitude is computed without overflow.
    EXPECT_EQ(Parse({"--amplitude", "-2147483648"}).SeaLevel, 1073741824.0f);
    // Malformed values never reach the landscape.
    EXPECT_THROW(Parse({"--depth", "seven"}), CLI::ParseError);
}

TEST(LandscapeSettings, VectorsTakeExactlyThreeNumbers) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
    };
    const Case cases[] = {
        {{"--light-direction", "0,-1,2"}, true},
        {{"--light-color", "0.5, 0.25 ,1"}, true},
        {{"--light-direction=1,2,3", "--seed", "4"}, true},
        {{"--light-direction", "1,2"}, false},
        {{"--light-direction", "1,2", "--seed", "5"}, false},  // the next option is not a third number
        {{"--light-direction", "1,2", "5"}, false},
        {{"--light-direction", "1,2,3,4"}, false},
        {{"--light-direction", "1", "2", "3"}, false},
        {{"--light-color", "1,,2"}, false},
        {{"--light-color", "1,2,x"}, false},
        {{"--light-color", ""}, false},
        {{"--light-color"}, false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += argument + " ";
        if (c.accepted) {
            EXPECT_NO_THROW(Parse(c.arguments)) << line;
        } else {
            try {
                Parse(c.arguments);
                ADD_FAILURE() << "accepted: " << line;
            } catch (const CLI::ParseError& e) {
                // Names the option, or the argument left over.
                const std::string message = e.what();
                EXPECT_TRUE(message.find("light-") != std::string::npos || message.find('3') != std::string::npos ||
                            message.find('5') != std::string::npos)
                    << line << ": " << message;
            }
        }
    }
    const LandscapeSettings settings =
        Parse({"--light-color", "0.5, 0.25 ,1", "--light-direction=1,2,3", "--seed", "4"});
    EXPECT_EQ(settings.LightColor, (TVector{0.5f, 0.25f, 1, 0}));
    EXPECT_EQ(settings.LightDirection, (TVector{1, 2, 3, 0}));
    EXPECT_EQ(settings.Seed, 4);
}

// The table is the one description of the settings: the options' defaults are
// the program's landscape, every row has a member of its own, and the JSON
// summary has one key per row.
TEST(LandscapeSettingTable, EveryRowIsOneSettingOfItsOwn) {
    const LandscapeSettings program = ProgramLandscapeSettings();
    EXPECT_EQ(LandscapeSettingsJson(Parse({})), LandscapeSettingsJson(program));
    EXPECT_EQ(LandscapeSettingsJson(program).size(), LandscapeSettingTable().size());
    EXPECT_EQ(program.SeaLevel, -15.0f);  // follows the amplitude

    const std::vector<LandscapeSetting>& table = LandscapeSettingTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const LandscapeSetting& setting = table[i];
        // A value unlike the default (and written exactly in decimals), set
        // through the row's member, shows under the row's key and nowhere else.
        const LandscapeSettingValue other = std::visit(
            [](const auto& value) -> LandscapeSettingValue {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) return !value;
                else if constexpr (std::is_same_v<T, std::string>) return value + "x";
                else if constexpr (std::is_same_v<T, TVector>) return TVector{value.x + 2, value.y, value.z, 0};
                else if constexpr (std::is_same_v<T, float>) return value == 2 ? 3.0f : 2.0f;
                else return value + 1;
            },
            ValueOf(setting, program));
        LandscapeSettings changed = program;
        SetValue(setting, changed, other);
        const nlohmann::json before = LandscapeSettingsJson(program), after = LandscapeSettingsJson(changed);
        for (const auto& [key, value] : before.items())
            EXPECT_EQ(value == after[key], key != setting.Property) << setting.Option << " shows in " << key;

        // The row's option sets the same member (and a default that follows it, if any).
        std::vector<std::string> arguments;
        if (const bool* on = std::get_if<bool>(&other)) {
            arguments = {"--" + std::string(*on ? "" : "no-") + setting.Option};
        } else {
            arguments = {"--" + setting.Option, SettingValueText(other)};
        }
        std::vector<bool> given(table.size());
        given[i] = true;
        ApplyFollowingDefaults(changed, given);
        EXPECT_EQ(LandscapeSettingsJson(Parse(arguments)), LandscapeSettingsJson(changed)) << setting.Option;
    }
}

// A build's maps carry the settings they were built with.
TEST(LandscapeSettingTable, TheMapsKeepTheSettingsTheyWereBuiltWith) {
    LandscapeSettings settings = Parse({"--seed", "9", "--depth", "5", "--no-cyclic", "--sea-level", "-3"});
    tRandomStream random;
    const tLandscapeMaps maps = *BuildLandscape(settings, random);
    EXPECT_EQ(LandscapeSettingsJson(maps.Settings), LandscapeSettingsJson(settings));
    EXPECT_EQ(maps.MapSize, 32);
}

// The program's own light, (1, 0.5, 1), travels upwards: every cell lies in
// its own shadow and the light map is all zeros. It is never seen without
// land cover; with land cover and no direction given the light comes from
// above at a low angle, so that slopes differ in light and some cells lie in
// the shadow of others.
TEST(LandscapeSettings, WithLandCoverTheDefaultLightComesFromAboveAndCastsShadows) {
    const TVector programs{1, 0.5f, 1, 0};
    const struct {
        std::vector<std::string> arguments;
        TVector direction;
        bool lit;
        bool shadows;
    } cases[] = {
        {{}, programs, false, false},
        {{"--land-cover"}, kLandCoverLightDirection, true, true},
        {{"--land-cover", "--light-direction", "1,0.5,1"}, programs, false, false},
        {{"--light-direction", "0,-1,0", "--land-cover"}, TVector{0, -1, 0, 0}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const LandscapeSettings settings = Parse(c.arguments);
        EXPECT_EQ(settings.LightDirection, c.direction);

        // The light map unsmoothed: a shadowed cell is exactly 0.
        LandscapeSettings lit = settings;
        lit.LandCover = true;
        lit.LightSmoothing = false;
        tRandomStream random;
        tLandscapeBuildOptions options;
        options.KeepLightMap = true;
        options.KeepTextures = false;
        const tLandscapeMaps maps = *BuildLandscape(lit, random, {}, options);
        double sum = 0;
        size_t dark = 0;
        for (const float light : maps.LightMap.Cells()) {
            sum += light;
            dark += light == 0;
        }
        const size_t texels = maps.LightMap.Cells().size();
        const double mean = sum / static_cast<double>(texels);
        const double shadowed = static_cast<double>(dark) / static_cast<double>(texels);
        if (c.lit) {
            EXPECT_GT(mean, 0.3);
        } else {
            EXPECT_EQ(mean, 0.0);
        }
        if (c.shadows) {
            EXPECT_GT(shadowed, 0.0);
            EXPECT_LT(shadowed, 0.05);
        } else if (c.lit) {
            EXPECT_EQ(shadowed, 0.0);
        }
    }
}
