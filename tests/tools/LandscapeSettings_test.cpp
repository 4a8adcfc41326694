/*
 * Follows landscape options from command line text to a configured landscape. Parse turns the
 * arguments into LandscapeSettings, ValidateLandscapeSettings refuses combinations that cannot be
 * built, and ApplyLandscapeSettings sets up a landscape and its renderer, whose properties are
 * then read back. Malformed text already fails in Parse with a CLI error, while well-formed but
 * unusable values fail in validation with an Exception naming the option or the limit.
 * LinkedLandscape holds the linked pair and takes it apart in the right order.
 */
#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/LandscapeSettings.h"

namespace {

// Parses a command line of landscape options the way the tool does.
LandscapeSettings Parse(std::vector<std::string> arguments) {
    // Parsing fills settings through the options registered on app, so both must exist until parse
    // returns. Options that are not given leave their defaults in place, and a CLI::ParseError
    // goes straight to the caller.
    CLI::App app;
    LandscapeSettings settings;
    AddLandscapeOptions(app, settings);
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(arguments);
    return settings;
}

// A landscape linked to its renderer, unlinked again before either goes.
struct LinkedLandscape {
    // Members are destroyed in reverse order, the landscape first and then the renderer. The
    // destructor's body runs before either, so the link is cut while both objects still exist.
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    ~LinkedLandscape() { landscape.SetTerrainRenderer(nullptr); }
};

}  // namespace

TEST(LandscapeSettings, DefaultsGiveTheProgramsLandscape) {
    // An empty command line leaves every setting at its default, and those defaults must
    // themselves pass validation.
    const LandscapeSettings settings = Parse({});
    ASSERT_NO_THROW(ValidateLandscapeSettings(settings));
    LinkedLandscape linked;
    ApplyLandscapeSettings(settings, linked.landscape, linked.renderer);
    const tGLFractalHDS& l = linked.landscape;

    // The link is checked from both sides: the landscape knows its renderer and the renderer draws
    // its heights from the landscape.
    EXPECT_EQ(l.TerrainRenderer(), &linked.renderer);
    EXPECT_EQ(linked.renderer.HeightDataSource(), &linked.landscape);
    EXPECT_EQ(l.MaterialName(), "Sorn");
    EXPECT_EQ(l.TextureScale(), 4);
    EXPECT_FALSE(l.LandCover());
    EXPECT_TRUE(l.Sea());
    EXPECT_EQ(l.Amplitude(), 30);
    // No sea level was given, so it is derived as minus half the amplitude: -0.5 * 30 = -15.
    EXPECT_EQ(l.SeaLevel(), -15.0f);
    EXPECT_EQ(l.Depth(), 7);
    // The side in cells is two to the power of the depth: 2^7 = 128.
    EXPECT_EQ(l.MapSize(), 128);
    EXPECT_TRUE(l.Cyclic());
    EXPECT_FALSE(linked.renderer.OnGetTerrainBounds);  // cyclic: unbounded
    EXPECT_TRUE(l.Shadows());
    EXPECT_TRUE(l.Lighting());
    EXPECT_EQ(l.LightDirection().x, 1.0f);
    EXPECT_EQ(l.LightDirection().y, 0.5f);
    EXPECT_EQ(l.LightDirection().z, 1.0f);
    EXPECT_EQ(l.LightDirection().w, 0.0f);
    EXPECT_TRUE(l.KeepNormals());
    // The renderer was linked before Depth was set, so it got the tiles of a 128-cell map.
    EXPECT_EQ(linked.renderer.TileSize(), 32);
    // A 128-cell side split into tiles of 32 gives 4 tiles along the texture.
    EXPECT_EQ(linked.renderer.TilesPerTexture(), 4.0f);

    // The rest keep the landscape source's own defaults.
    EXPECT_TRUE(l.LightSmoothing());
    EXPECT_EQ(l.SeaTransparency(), 0.0f);
    EXPECT_EQ(l.AmbientLight(), 0.5f);
    EXPECT_EQ(l.Seed(), 0);
    EXPECT_FALSE(l.PrimerLandscape());
    EXPECT_TRUE(l.ErosionByRain());
    EXPECT_EQ(l.RainErosionRate(), 0.5f);
    EXPECT_EQ(l.RainDepositRate(), 0.5f);
    EXPECT_TRUE(l.ErosionByLife());
    EXPECT_EQ(l.LifeCentreWeight(), 1.0f);
    EXPECT_FALSE(l.ErosionBySea());
    EXPECT_EQ(l.SeaErosionBand(), 0.01f);
    EXPECT_FALSE(l.Terraces());
    EXPECT_EQ(l.TerraceCount(), 0);
    EXPECT_EQ(l.Roughness(), 0.4f);
}

TEST(LandscapeSettings, OptionsReachTheLandscape) {
    // One command line with a predicate that inspects the finished landscape; what names the case
    // when the predicate fails.
    struct Case {
        std::vector<std::string> arguments;
        std::function<bool(const tGLFractalHDS&)> holds;
        const char* what;
    };
    // The first two cases belong together: an amplitude of 50 moves the derived sea level to -25,
    // but an explicit sea level wins over that rule.
    const std::vector<Case> cases = {
        {{"--amplitude", "50"},
         [](auto& l) { return l.Amplitude() == 50 && l.SeaLevel() == -25.0f; },
         "sea level follows the amplitude"},
        {{"--amplitude", "50", "--sea-level", "3.5"},
         [](auto& l) { return l.SeaLevel() == 3.5f; },
         "explicit sea level"},
        {{"--depth", "8", "--no-cyclic"},
         [](auto& l) {
             // Depth 8 doubles the default side to 2^8 = 256, and the tiles per texture double
             // from 4 to 8 with it. Without cyclic repetition the landscape has an edge, so the
             // renderer needs a bounds callback.
             return l.MapSize() == 256 && !l.Cyclic() && l.TerrainRenderer()->OnGetTerrainBounds &&
                    l.TerrainRenderer()->TilesPerTexture() == 8.0f;
         },
         "depth and bounds"},
        {{"--no-sea", "--land-cover", "--no-shadows", "--no-lighting", "--no-keep-normals", "--no-light-smoothing"},
         [](auto& l) {
             return !l.Sea() && l.LandCover() && !l.Shadows() && !l.Lighting() && !l.KeepNormals() &&
                    !l.LightSmoothing();
         },
         "switches off and on"},
        {{"--light-direction", "0,-1,2", "--light-color", "0.5,0.25,1"},
         [](auto& l) {
             // The options take three numbers each; the fourth component of the colour is not
             // given and stays 0.
             return l.LightDirection().y == -1.0f && l.LightDirection().z == 2.0f && l.LightColor().x == 0.5f &&
                    l.LightColor().y == 0.25f && l.LightColor().w == 0.0f;
         },
         "vectors"},
        {{"--seed", "-7", "--roughness", "0.6", "--material-name", "Rock", "--texture-scale", "2"},
         [](auto& l) {
             // Comparing with 0.6f exactly works because the value is held as a single from
             // parsing onwards.
             return l.Seed() == -7 && l.Roughness() == 0.6f && l.MaterialName() == "Rock" && l.TextureScale() == 2;
         },
         "plain values"},
        {{"--terraces", "--terrace-count", "5", "--erosion-by-sea", "--sea-erosion-band", "0.5", "--no-erosion-by-rain",
          "--no-erosion-by-life", "--rain-erosion-rate", "0.25", "--rain-deposit-rate", "0.75", "--life-centre-weight",
          "3", "--sea-transparency", "2", "--ambient-light", "0.1", "--primer-landscape"},
         [](auto& l) {
             return l.Terraces() && l.TerraceCount() == 5 && l.ErosionBySea() && l.SeaErosionBand() == 0.5f &&
                    !l.ErosionByRain() && !l.ErosionByLife() && l.RainErosionRate() == 0.25f &&
                    l.RainDepositRate() == 0.75f && l.LifeCentreWeight() == 3.0f && l.SeaTransparency() == 2.0f &&
                    l.AmbientLight() == 0.1f && l.PrimerLandscape();
         },
         "shaping settings"},
    };
    for (const Case& c : cases) {
        const LandscapeSettings settings = Parse(c.arguments);
        EXPECT_NO_THROW(ValidateLandscapeSettings(settings)) << c.what;
        // Each case gets a new pair, so no setting can leak from one command line into the next.
        LinkedLandscape linked;
        ApplyLandscapeSettings(settings, linked.landscape, linked.renderer);
        EXPECT_TRUE(c.holds(linked.landscape)) << c.what;
    }
}

TEST(LandscapeSettings, SettingsThatCannotBeBuiltAreRefusedByOptionName) {
    // A command line and the part of the refusal that must name the offending option or limit.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Every entry is well-formed text, even inf, so parsing accepts it and the refusal has to come
    // from validation. In the light map case, depth 1 gives 2 + 1 = 3 points along a side, and 3 *
    // 10001 = 30003 texels, some 900 million in all. The lowest int is among the amplitudes
    // because its magnitude does not fit an int.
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
        // Parsing stays outside the try block, so a command line that fails to parse cannot be
        // mistaken for a refusal by validation.
        const LandscapeSettings settings = Parse(c.arguments);
        try {
            ValidateLandscapeSettings(settings);
            // ADD_FAILURE does not leave the function, so the remaining cases still run after one
            // is wrongly accepted.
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
         }) {
        // The message reads the first two arguments, so every list above needs at least two
        // entries.
        EXPECT_NO_THROW(ValidateLandscapeSettings(Parse(accepted))) << accepted[0] << " " << accepted[1];
    }
    // The default sea level of the lowest amplitude is computed without overflow.
    EXPECT_EQ(Parse({"--amplitude", "-2147483648"}).EffectiveSeaLevel(), 1073741824.0f);
    // Malformed values never reach the landscape.
    EXPECT_THROW(Parse({"--light-direction", "1,2"}), CLI::ParseError);
    // A word where an integer is expected fails in the conversion by CLI11, before validation
    // could see it.
    EXPECT_THROW(Parse({"--depth", "seven"}), CLI::ParseError);
}
