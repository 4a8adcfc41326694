/*
 * Runs BuildLandscape from start to end, and single steps of it through tStepLandscape, and checks
 * the maps, the order of the steps, the random stream and the progress hook. Build wraps the whole
 * run for tests that need only its maps, while PumpLog is handed in as the hook and records what
 * the run reports. The Lighting fixture instead lets a test set heights and settings by hand and
 * then call BuildNormalMap before BuildLightMap, which works from those normals. Many comparisons
 * are exact to the bit, so a change in the order of arithmetic or of random draws can fail them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingTable.h"
#include "terrain/GLTerrainRenderer.h"
#include "tests/landscape/StepLandscape.h"

namespace {

// Records the task of every run of the hook, merging repeats.
struct PumpLog {
    int calls = 0;
    int shadowCalls = 0;
    // Only neighbouring repeats are merged, so a task that came back after another one would be
    // listed twice. That makes the list a check of order as well as of presence.
    std::vector<std::string> tasks;

    // The returned hook holds a pointer to this log, so the log has to stay in place and alive for
    // as long as the hook may be called.
    tBuildHook Hook() {
        return [this](const tBuildProgress& progress) {
            ++calls;
            if (tasks.empty() || tasks.back() != progress.TaskName()) tasks.push_back(progress.TaskName());
            if (progress.TaskName() == "Shadow casting") ++shadowCalls;
        };
    }
};

std::vector<std::string> StepNames(const tLandscapeMaps& maps) {
    std::vector<std::string> names;
    for (const auto& step : maps.StepTimes) names.push_back(step.Step);
    return names;
}

// Turns the empty result of a stopped build into an exception, so callers can use the maps without
// checking. Each call starts its own stream, so nothing carries over from one build to the next.
tLandscapeMaps Build(const LandscapeSettings& settings, const tBuildHook& hook = {},
                     const tLandscapeBuildOptions& options = {}) {
    tRandomStream random;
    std::optional<tLandscapeMaps> maps = BuildLandscape(settings, random, hook, options);
    if (!maps) throw std::runtime_error("the build stopped");
    // Moves the maps out of the optional, which is about to be destroyed, instead of copying them.
    return std::move(*maps);
}

// A MapSize 16 landscape on flat ground at height 0, steps seeing the
// renderer's Scale (1, 1, 1), for the normal and light-map steps.
class Lighting : public testing::Test {
protected:
    Lighting() {
        landscape.Fill(0.0f);
        // With smoothing off each texel keeps the value computed for its own cell, which lets the
        // tests compare single texels. The smoothing test switches it on again.
        landscape.Settings.LightSmoothing = false;
    }
    tStepLandscape landscape;
};

}  // namespace

TEST(BuildLandscape, TheProgramsLandscapeRunsItsStepsInOrder) {
    PumpLog log;
    const tLandscapeMaps landscape = Build(ProgramLandscapeSettings(), log.Hook());

    EXPECT_EQ(StepNames(landscape), (std::vector<std::string>{"ClearHeightMap", "BuildHeightField", "ErodeByRain",
                                                              "ErodeByLife", "BuildSea", "CopyCyclicEdges"}));
    // One pump per drop of rain, one per smoothed cell.
    EXPECT_EQ(log.calls, 2 * 129 * 129);
    // Just these two steps call the hook here. Together they account for the 33282 calls counted
    // above, 129 * 129 for each.
    EXPECT_EQ(log.tasks, (std::vector<std::string>{"Rain erosion simulation", "Erosion by life"}));
    // Without land cover nothing reads the normals or the light map: neither is made.
    EXPECT_TRUE(landscape.LightMap.Empty());
    EXPECT_TRUE(landscape.NormalMap.Empty());
    EXPECT_TRUE(landscape.Textures.empty());
    EXPECT_EQ(landscape.HeightRange, landscape.MaxHeight - landscape.MinHeight);
    EXPECT_EQ(landscape.MapSize, 128);
    EXPECT_EQ(landscape.TileSize, 32);
    // 4 tiles of 32 cells span the 128 cells of a side; the height map below has one more row and
    // column, index 128, which repeats index 0.
    EXPECT_EQ(landscape.TilesPerSide, 4);
    EXPECT_EQ(landscape.Scale, AffineVectorMake(1, 1, 1));

    const auto& h = landscape.HeightMap;
    ASSERT_EQ(h.Side(), 129);
    for (int k = 0; k <= 128; ++k) {
        ASSERT_EQ(h[128][k], h[0][k]) << k;
        ASSERT_EQ(h[k][128], h[k][0]) << k;
    }
    // Water deeper than the sea level (-1920) would be a flat floor at -1921.
    for (float v : h.Cells()) ASSERT_TRUE(v == -1921.0f || v >= -1920.0f) << v;
}

TEST(BuildLandscape, SameSeedSameMapBitForBit) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 5;
    // Both builds start from equal settings and separate streams, so equality shows that no state
    // leaks from one build into the next.
    const tLandscapeMaps a = Build(settings), b = Build(settings);
    settings.Seed = 1;
    const tLandscapeMaps c = Build(settings);
    EXPECT_EQ(a.HeightMap, b.HeightMap);
    EXPECT_EQ(a.MinHeight, b.MinHeight);
    EXPECT_EQ(a.MaxHeight, b.MaxHeight);
    EXPECT_NE(a.HeightMap, c.HeightMap);
}

TEST(BuildLandscape, TheStreamGoesOnFromTheSeedThroughEveryDraw) {
    // The relief seeds the stream, whatever its state; the land cover's
    // default colours draw one number per texel after it.
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 4;
    // Two different starting states must end up equal, because seeding from settings.Seed discards
    // whatever the stream held.
    tRandomStream fromZero, fromElsewhere(987654);
    BuildLandscape(settings, fromZero);
    BuildLandscape(settings, fromElsewhere);
    EXPECT_EQ(fromZero.State(), fromElsewhere.State());
    tRandomStream expected(static_cast<uint32_t>(settings.Seed));
    // With Depth 4 the side is 17 and the period 16, so the relief takes 16 * 16 - 1 = 255 draws.
    // With the 50 of the seeding that makes 305 steps from the seed.
    expected.Skip(50 + 16 * 16 - 1);  // seeding, then one draw per cell but (0, 0) and the copied edges
    EXPECT_EQ(fromZero.State(), expected.State());

    settings.LandCover = true;
    tRandomStream covered;
    const tLandscapeMaps maps = *BuildLandscape(settings, covered);
    const int texels = maps.TilesPerSide * maps.TileSize * settings.TextureScale;
    // Continues from the 305 steps already skipped rather than from the seed, so it also proves
    // that the colours are drawn after the relief. The cast comes before the multiplication so
    // that the product is formed in 64 bits.
    expected.Skip(static_cast<uint64_t>(texels) * texels);
    EXPECT_EQ(covered.State(), expected.State());
}

TEST(BuildLandscape, TilesCachedBeforeNewMapsAreMarkedDirty) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape("RandomLandscape1");
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 5;
    tRandomStream random;
    BuildAndShowLandscape(settings, random, landscape, renderer);
    // At Depth 5 the map has 33 samples a side, so this one request covers all of it.
    THeightData* before = landscape.Request(0, 0, 33, THeightSampleType::Int16);
    EXPECT_FALSE(before->Dirty());
    settings.Seed = 3;
    BuildAndShowLandscape(settings, random, landscape, renderer);
    // The old tile is read again after the rebuild: it must still exist and only be flagged. The
    // same request then has to yield a different object, not the stale one.
    EXPECT_TRUE(before->Dirty());
    THeightData* after = landscape.Request(0, 0, 33, THeightSampleType::Int16);
    EXPECT_NE(after, before);
    // Int16 samples are rounded to the nearest whole number, not truncated: a height of 2.7 has to
    // give 3.
    EXPECT_EQ(after->Int16Height(5, 7), static_cast<int>(std::nearbyint(landscape.Maps().HeightMap[5][7])));
    // Detaches the renderer while both objects still exist. Locals are destroyed in reverse order,
    // so the landscape goes first and the renderer last.
    landscape.SetTerrainRenderer(nullptr);
}

TEST(BuildLandscape, LandCoverAddsNormalsAndLightAndReleasesThem) {
    LandscapeSettings settings;
    settings.Depth = 4;
    settings.Amplitude = 50;
    settings.Roughness = 0.4f;
    settings.Sea = true;
    settings.LandCover = true;
    // A scale of 2 gives one smoothing pass, enough for "Light-map smoothing" to appear among the
    // tasks below; a scale of 1 would give none.
    settings.TextureScale = 2;
    PumpLog log;
    const tLandscapeMaps maps = Build(settings, log.Hook());
    EXPECT_EQ(log.tasks,
              (std::vector<std::string>{"Rain erosion simulation", "Erosion by life", "Normal computation",
                                        "Light-map computation", "Light-map smoothing", "Texture creation"}));
    EXPECT_EQ(StepNames(maps),
              (std::vector<std::string>{"ClearHeightMap", "BuildHeightField", "ErodeByRain", "ErodeByLife", "BuildSea",
                                        "CopyCyclicEdges", "BuildNormalMap", "BuildLightMap", "BuildTextures"}));
    EXPECT_TRUE(maps.NormalMap.Empty());
    EXPECT_TRUE(maps.LightMap.Empty());
    EXPECT_EQ(maps.Textures.size(), 4u);

    // Kept when asked for.
    settings.KeepNormals = true;
    tLandscapeBuildOptions options;
    options.KeepLightMap = true;
    const tLandscapeMaps kept = Build(settings, {}, options);
    EXPECT_EQ(kept.NormalMap.Side(), 17);
    // The light map has TextureScale texels per height sample, here 17 * 2 = 34 a side.
    EXPECT_EQ(kept.LightMap.Side(), 34);
    EXPECT_EQ(kept.HeightMap, maps.HeightMap);
}

// The build holds its light map by rows and casts the shadows over the
// cells; the light map it keeps is the one the steps make one by one.
TEST(BuildLandscape, TheKeptLightMapIsTheStepsLightMap) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 5;
    settings.LandCover = true;
    settings.Shadows = true;
    tLandscapeBuildOptions options;
    options.KeepLightMap = true;
    // One light points downward and the other upward, along different diagonals, so the shadow
    // rays cross the map in different directions.
    for (const TVector& direction : {VectorMake(1, -0.6f, -1, 0), VectorMake(1, 0.5f, 1, 0)}) {
        settings.LightDirection = direction;
        for (int scale : {1, 4}) {
            settings.TextureScale = scale;
            const tLandscapeMaps built = Build(settings, {}, options);
            tStepLandscape steps;
            steps.Settings = settings;
            // Takes the finished heights instead of running the relief again, so a difference can
            // only come from the normal and light steps. The scale is copied for the same reason.
            steps.HeightMap = built.HeightMap;
            steps.Scale = built.Scale;
            steps.BuildNormalMap();
            steps.BuildLightMap();
            EXPECT_EQ(built.LightMap, steps.LightMap) << direction.y << ", scale " << scale;
        }
    }
}

TEST(BuildLandscape, APrimerLandscapeKeepsItsPresetHeights) {
    LandscapeSettings settings;
    settings.Depth = 4;
    settings.Amplitude = 50;
    // Both erosion steps run after the relief and change heights, so they are off to let the
    // preset cells be compared exactly.
    settings.ErosionByRain = false;
    settings.ErosionByLife = false;
    tLandscapeBuildOptions options;
    // EmptyHeight marks the cells that the generator has to fill; any other value is a fixed
    // point. The side must fit the depth: 2^4 + 1 = 17.
    options.Primer = tMapOfSingle(17, EmptyHeight);
    options.Primer[8][8] = 5000;
    options.Primer[3][12] = -4000;
    for (bool primer : {true, false}) {
        settings.PrimerLandscape = primer;
        const tLandscapeMaps maps = Build(settings, {}, options);
        // Compares two booleans, so it also fails if the preset height turns up with
        // PrimerLandscape off, although the primer is still passed in. In that case ClearHeightMap
        // runs first and the primer is ignored.
        EXPECT_EQ(maps.HeightMap[8][8] == 5000.0f, primer);
        EXPECT_EQ(maps.HeightMap[3][12] == -4000.0f, primer);
        EXPECT_EQ(StepNames(maps).front(), primer ? "BuildHeightField" : "ClearHeightMap");
    }
    settings.PrimerLandscape = true;
    // A side of 9 fits Depth 3, not the Depth 4 still set here, so the build must throw.
    options.Primer = tMapOfSingle(9, EmptyHeight);
    EXPECT_THROW(Build(settings, {}, options), Exception);
}

TEST(BuildLandscape, SettingsItCannotHonourFailClearly) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 4;
    settings.Terraces = true;
    settings.TerraceCount = 0;
    // A build reseeds the stream from settings.Seed, so a start value of 42 shows at the end
    // whether the failed one touched it.
    tRandomStream random(42);
    try {
        BuildLandscape(settings, random);
        FAIL() << "a terrace count of 0 was accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("TerraceCount"), std::string::npos) << e.what();
    }
    EXPECT_EQ(random.State(), 42u) << "a failed build leaves the stream as it was";
}

TEST(BuildLandscape, ALightDirectionThatCannotBeNormalisedIsRefused) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 3;
    settings.LandCover = true;
    // Each squared length leaves the range of a float: 1e-23 squared is 1e-46, which becomes 0,
    // and 1e20 squared is 1e40, which becomes infinity. The zero vector has no direction at all.
    for (const TVector& direction : {VectorMake(1e-23f, 0, 0, 0), VectorMake(1e20f, 0, 0, 0), VectorMake(0, 0, 0, 0),
                                     VectorMake(0, -1e-30f, 0, 0)}) {
        settings.LightDirection = direction;
        tRandomStream random(9);
        try {
            BuildLandscape(settings, random);
            // Unlike FAIL, this does not leave the test, so the remaining directions are still
            // tried.
            ADD_FAILURE() << "accepted " << direction.x << "," << direction.y;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be normalised in single precision"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(random.State(), 9u);
    }
    // Directions of ordinary size, however long or short, are fine.
    for (const TVector& direction : {VectorMake(1e-15f, 0, -1e-15f, 0), VectorMake(0, -1e15f, 0, 0)}) {
        // The squares here, about 1e-30 and 1e30, still fit in a float, so the length can be
        // computed.
        settings.LightDirection = direction;
        tRandomStream random;
        EXPECT_TRUE(BuildLandscape(settings, random).has_value());
    }
    // Without lighting the direction is not used.
    settings.Lighting = false;
    settings.LightDirection = VectorMake(1e20f, 0, 0, 0);
    tRandomStream random;
    EXPECT_TRUE(BuildLandscape(settings, random).has_value());
}

// Nine significant digits identify a float exactly, and the seventeen of the sum identify a
// double, so the values can be compared with plain equality.
constexpr float kFingerprintMin = -796.959473f;
constexpr float kFingerprintMax = 968.440308f;
constexpr double kFingerprintSum = 3649314.1225197464;

// Pins the program's landscape (seed 0) against unintended changes of the
// arithmetic: a few cells and the range, as this implementation makes them.
TEST(BuildLandscape, TheProgramsLandscapeKeepsItsFingerprint) {
    const tLandscapeMaps landscape = Build(ProgramLandscapeSettings());
    double sum = 0;
    // Adds up all 129 * 129 cells in double precision, which catches changes in cells that are not
    // checked by name below.
    for (float v : landscape.HeightMap.Cells()) sum += v;
    EXPECT_EQ(landscape.MinHeight, kFingerprintMin);
    EXPECT_EQ(landscape.MaxHeight, kFingerprintMax);
    EXPECT_EQ(sum, kFingerprintSum);
    EXPECT_EQ(landscape.HeightMap[64][64], 245.910889f);
    EXPECT_EQ(landscape.HeightMap[5][100], 304.321869f);
}

TEST_F(Lighting, FlatGroundFacesStraightUp) {
    landscape.BuildNormalMap();
    for (const TVector& n : landscape.NormalMap.Cells()) ASSERT_EQ(n, VectorMake(0, 1, 0, 0));
    struct Case {
        TVector direction;
        float light;
    };
    // On flat ground the light is the size of the cosine between the direction and the upward
    // normal. Straight down and straight up both give 1, and a horizontal direction gives 0.
    for (const Case& c : {Case{VectorMake(0, -1, 0, 0), 1.0f}, Case{VectorMake(-1, 0, -1, 0), 0.0f},
                          Case{VectorMake(0, 1, 0, 0), 1.0f}}) {
        landscape.Settings.LightDirection = c.direction;
        landscape.BuildLightMap();
        ASSERT_EQ(landscape.LightMap.Side(), 17);
        for (float v : landscape.LightMap.Cells()) ASSERT_FLOAT_EQ(v, c.light);
    }
}

TEST_F(Lighting, EachCellOwnsABlockOfTexelsAndOppositeLightsAgree) {
    for (int x = 0; x <= 16; ++x) {
        // Gives uneven heights from 0 to 880 in steps of 40, so slopes differ between neighbours:
        // cell (1, 0) gets 37 % 23 * 40 = 560 and cell (1, 1) gets 48 % 23 * 40 = 80.
        for (int y = 0; y <= 16; ++y) landscape.HeightMap[x][y] = static_cast<float>((x * 37 + y * 11) % 23 * 40);
    }
    landscape.Settings.TextureScale = 4;
    landscape.BuildNormalMap();
    landscape.Settings.LightDirection = VectorMake(1, -2, 0.5f, 0);
    landscape.BuildLightMap();
    const tMapOfSingle lit = landscape.LightMap;
    ASSERT_EQ(lit.Side(), 68);
    for (int a = 0; a < 68; ++a) {
        // The integer division finds the first texel of the block: a = 6 gives 6 / 4 * 4 = 4, so
        // texels 4 to 7 must all equal texel 4.
        for (int b = 0; b < 68; ++b) ASSERT_EQ(lit[a][b], lit[a / 4 * 4][b / 4 * 4]) << a << "," << b;
    }
    // All three components change sign, which leaves the line of the light the same and only
    // reverses its sense.
    landscape.Settings.LightDirection = VectorMake(-1, 2, -0.5f, 0);
    landscape.BuildLightMap();
    EXPECT_EQ(landscape.LightMap, lit);
}

TEST_F(Lighting, SmoothingRunsTextureScaleMinusOnePasses) {
    landscape.Settings.LightSmoothing = true;
    landscape.BuildNormalMap();
    landscape.Settings.LightDirection = VectorMake(0, -1, 0, 0);
    // The passes overlap on several threads, and any thread may begin one;
    // the host still sees each pass's progress, in order.
    for (int threads : {1, 2, 8}) {
        landscape.Threads = threads;
        // A pass reports its number times 100 / TextureScale: three passes at scale 4 give 25, 50
        // and 75, and scale 1 runs none.
        for (auto [scale, passes] : {std::pair{1, std::vector<int>{}}, {4, std::vector<int>{25, 50, 75}}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, TextureScale " << scale);
            landscape.Settings.TextureScale = scale;
            std::vector<int> progress;
            const std::thread::id host = std::this_thread::get_id();
            // The hook refers to this round's progress list, so a new one is set before each
            // build. An assertion that fails inside it leaves only the lambda, not the test.
            landscape.SetHook([&](const tBuildProgress& sender) {
                ASSERT_EQ(std::this_thread::get_id(), host);
                if (sender.TaskName() != "Light-map smoothing") return;
                // Repeats within a pass are merged, but a step back, such as 50 followed by 25,
                // would add an entry and fail the comparison.
                if (progress.empty() || progress.back() != sender.Progress()) progress.push_back(sender.Progress());
            });
            landscape.BuildLightMap();
            EXPECT_EQ(progress, passes);
            // Smoothing a uniform light leaves it uniform.
            for (float v : landscape.LightMap.Cells()) ASSERT_NEAR(v, 1.0f, 1e-5);
        }
    }
}

TEST_F(Lighting, ARidgeCastsShadowsThatWrapOnlyWhenCyclic) {
    // A ridge along column 10; light travelling towards -x and down.
    for (int y = 0; y <= 16; ++y) landscape.HeightMap[10][y] = 10000;
    landscape.Settings.Shadows = true;
    landscape.Settings.LightDirection = VectorMake(-1, -1, 0, 0);
    // The light falls at 45 degrees, so flat ground that it reaches gets the cosine of 45 degrees,
    // about 0.7071.
    const float sunlit = std::sqrt(0.5f);
    for (bool cyclic : {true, false}) {
        landscape.Settings.Cyclic = cyclic;
        landscape.BuildNormalMap();
        PumpLog log;
        landscape.SetHook(log.Hook());
        landscape.BuildLightMap();
        const auto& light = landscape.LightMap;
        // The ray goes back towards the light, along +x, and climbs 1 per cell. From cell 5 it
        // meets column 10 at height 5, far below the ridge's 10000. From cell 12 it leaves the map
        // at 16, and the next copy stands at column 26, met at height 14.
        EXPECT_EQ(light[5][3], 0.0f) << "before the ridge, cyclic " << cyclic;
        EXPECT_EQ(light[2][8], 0.0f) << "before the ridge, cyclic " << cyclic;
        // Past the ridge the ray leaves the map: it meets the ridge's next copy only when cyclic.
        EXPECT_NEAR(light[12][3], cyclic ? 0.0f : sunlit, 1e-6) << "past the ridge, cyclic " << cyclic;
        int shadowed = 0;
        for (int i = 0; i <= 16; ++i) {
            for (int j = 0; j <= 16; ++j) shadowed += light[i][j] == 0.0f;
        }
        // The shadow task reports once for each cell found in shadow. At a TextureScale of 1 a
        // texel stands for one cell, so the zeros in the light map can be counted instead.
        EXPECT_EQ(log.shadowCalls, shadowed);
        landscape.SetHook({});  // the log goes with this round
    }

    // Cells that the light does not reach cast no ray at all.
    landscape.Settings.LightDirection = VectorMake(-1, 0, -1, 0);
    // Removes the ridge, so the normals have to be built again before the light map. The
    // horizontal light then gives every cell 0 by its angle alone.
    landscape.Fill(0.0f);
    landscape.BuildNormalMap();
    PumpLog log;
    landscape.SetHook(log.Hook());
    landscape.BuildLightMap();
    // Shadows is still on, and these cells are as dark as shadowed ones, yet the shadow task must
    // not report them.
    EXPECT_EQ(log.shadowCalls, 0);
}
