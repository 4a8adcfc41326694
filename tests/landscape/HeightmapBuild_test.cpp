/*
 * Rebuilds landscapes from ready heights with BuildHeightmapLandscape and compares them with what
 * BuildLandscape made under the same settings. Heights travel from a built landscape through
 * HeightmapOf into the second build, whose maps, textures, steps and final random state are then
 * checked. The position of the random stream counts as much as the maps, because the ground
 * colours are drawn from it. Further tests fill a heightmap by hand to check sizes and terrain
 * bounds, and check the derived settings on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/HeightmapFile.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/LandscapeSettingTable.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Depth sets the map's size as a power of two: 5 gives 32 x 32 cells and so 33 x 33 heights, 3
// gives 9 x 9 heights. Normals are kept because the first test compares them.
LandscapeSettings LandCoverSettings(int depth) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = depth;
    settings.LandCover = true;
    settings.TextureScale = 2;
    settings.KeepNormals = true;
    return settings;
}

// Light map and textures have to be asked for; with KeepTextures off a build returns an empty
// texture list, and there would be nothing to compare.
tLandscapeBuildOptions KeepEverything() {
    tLandscapeBuildOptions options;
    options.KeepLightMap = true;
    options.KeepTextures = true;
    return options;
}

// The cells are taken over in the map's own order, [x][y] at x * Side + y. LandCoverRandomState
// stays unset, so a caller who wants the original ground colours has to fill it in.
tHeightmap HeightmapOf(const tMapOfSingle& heights, int width, int height) {
    tHeightmap map;
    map.Width = width;
    map.Height = height;
    map.Side = heights.Side();
    map.Heights = heights.Cells();
    return map;
}

// Sizes are compared first, so that memcmp never runs past a shorter row. A row is Width() * 3
// bytes, three per pixel.
bool SameBytes(const TBitmap24& a, const TBitmap24& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.Width()) * 3) != 0) return false;
    return true;
}

TEST(HeightmapBuild, TheRandomLandscapesHeightsAreLitAndPaintedAsTheLandscapeItself) {
    for (const bool cyclic : {true, false}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "not cyclic");
        LandscapeSettings settings = LandCoverSettings(5);
        settings.Cyclic = cyclic;
        tRandomStream random;
        const std::optional<tLandscapeMaps> original = BuildLandscape(settings, random, {}, KeepEverything());
        ASSERT_TRUE(original);

        tHeightmap heightmap = HeightmapOf(original->HeightMap, 33, 33);
        // Without this state the textures would draw from the seed and differ from the original's.
        heightmap.LandCoverRandomState = original->LandCoverRandomState;
        // This stream never makes the relief's draws. It can only end level with random because
        // the painting starts from the recorded state.
        tRandomStream again;
        const std::optional<tLandscapeMaps> lit =
            BuildHeightmapLandscape(heightmap, settings, again, {}, KeepEverything());
        ASSERT_TRUE(lit);
        EXPECT_EQ(lit->MapSize, 32);
        EXPECT_TRUE(lit->HeightMap == original->HeightMap);
        EXPECT_TRUE(lit->NormalMap == original->NormalMap);
        EXPECT_TRUE(lit->LightMap == original->LightMap);
        ASSERT_EQ(lit->Textures.size(), original->Textures.size());
        for (size_t i = 0; i < lit->Textures.size(); ++i)
            EXPECT_TRUE(SameBytes(lit->Textures[i], original->Textures[i])) << "texture " << i;
        // ... and the stream goes on from where the landscape's own left it.
        EXPECT_EQ(again.State(), random.State());
        // Only the land-cover steps ran.
        std::vector<std::string> steps;
        for (const tLandscapeStepTime& step : lit->StepTimes) steps.push_back(step.Step);
        // The whole list is compared, order included, so an extra relief step fails just as a
        // missing one does.
        EXPECT_EQ(steps, (std::vector<std::string>{"BuildNormalMap", "BuildLightMap", "BuildTextures"}));
    }
}

TEST(HeightmapBuild, WithoutARecordedStateTheTexturesDrawFromTheSeed) {
    tRandomStream random;
    const LandscapeSettings settings = LandCoverSettings(3);
    const std::optional<tLandscapeMaps> relief = BuildLandscape(settings, random);
    ASSERT_TRUE(relief);
    const tHeightmap heightmap = HeightmapOf(relief->HeightMap, 9, 9);
    // Only the seed and the stream's starting state vary between calls, so a difference in the
    // textures comes from one of these two.
    auto texturesFor = [&](int32_t seed, uint32_t startState) {
        LandscapeSettings s = settings;
        s.Seed = seed;
        tRandomStream stream(startState);
        return BuildHeightmapLandscape(heightmap, s, stream, {}, KeepEverything())->Textures;
    };
    // Seed 5 is painted from two stream states, which must not matter; seed 6 shares state 0 with
    // the first call and must still differ.
    const std::vector<TBitmap24> seed5 = texturesFor(5, 0), again = texturesFor(5, 1234), seed6 = texturesFor(6, 0);
    ASSERT_FALSE(seed5.empty());
    EXPECT_TRUE(SameBytes(seed5[0], again[0]));
    EXPECT_FALSE(SameBytes(seed5[0], seed6[0]));
}

TEST(HeightmapBuild, TheMapTakesTheHeightmapsSizeAndLeavesTheReliefAlone) {
    // 300 x 200 samples extended to 513 x 513: the settings of a depth-9 map
    // without the relief's steps, and the heights as given.
    tHeightmap heightmap;
    heightmap.Width = 300;
    heightmap.Height = 200;
    heightmap.Side = 513;
    heightmap.Heights.assign(513 * 513, 0.0f);
    // Index 7 * 513 + 11 is the cell [7][11], read back below; the stride is the extended side,
    // not the 300 or 200 of the given samples.
    heightmap.Heights[7 * 513 + 11] = 900;
    heightmap.Heights[1] = -300;
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Cyclic = false;
    tRandomStream random;
    const std::optional<tLandscapeMaps> maps = BuildHeightmapLandscape(heightmap, settings, random);
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->MapSize, 512);
    EXPECT_EQ(maps->Width, 300);
    EXPECT_EQ(maps->Height, 200);
    EXPECT_EQ(maps->Settings.Depth, 9);
    EXPECT_FALSE(maps->Settings.Sea);
    EXPECT_FALSE(maps->Settings.ErosionByRain);
    EXPECT_FALSE(maps->Settings.ErosionByLife);
    EXPECT_EQ(maps->HeightMap[7][11], 900);
    EXPECT_EQ(maps->MinHeight, -300);
    EXPECT_EQ(maps->MaxHeight, 900);
    EXPECT_EQ(maps->Scale.z, 4.0f);

    // The renderer draws the tiles that hold a cell of the map's own, none past them:
    // columns 0 .. 299 lie in tiles 0 .. 9 of 32 cells, rows 0 .. 199 in tiles 0 .. 6.
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape("Heightmap1");
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetMaps(*maps);
    float l = 0, t = 0, r = 0, b = 0;
    landscape.GetTerrainBounds(l, t, r, b);
    // The bounds are whole tiles, 320 by 224, although the map's own cells end at 300 and 200.
    EXPECT_EQ(l, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(r, 10.0f * 32);
    EXPECT_EQ(t, 7.0f * 32);
    landscape.SetTerrainRenderer(nullptr);
}

TEST(HeightmapBuild, TheSettingsOfAHeightmapTurnTheReliefsStepsOff) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Terraces = true;
    settings.ErosionBySea = true;
    settings.PrimerLandscape = true;
    // 4097 is 2^12 + 1 heights per side, hence depth 12. The steps switched on above must come
    // back off, while settings that concern the painting pass through unchanged.
    const LandscapeSettings heightmap = HeightmapLandscapeSettings(settings, 4097);
    EXPECT_EQ(heightmap.Depth, 12);
    for (bool step : {heightmap.Sea, heightmap.ErosionByRain, heightmap.ErosionByLife, heightmap.ErosionBySea,
                      heightmap.Terraces, heightmap.PrimerLandscape})
        EXPECT_FALSE(step);
    EXPECT_EQ(heightmap.TextureScale, settings.TextureScale);
    EXPECT_EQ(heightmap.Shadows, settings.Shadows);
}

}  // namespace
