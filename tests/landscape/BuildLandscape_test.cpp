#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingTable.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// The landscape as the program configures it at start-up.
void ConfigureAsTheProgram(tGLFractalHDS& landscape, TGLTerrainRenderer& renderer) {
    ApplyLandscapeSettings(ProgramLandscapeSettings(), landscape, renderer);
}

// Records the task of every run of the message pump, merging repeats.
struct PumpLog {
    explicit PumpLog(tGLCustomRandomHDS& landscape) : landscape(landscape) {
        landscape.OnProcessMessages = [this](tGLCustomRandomHDS* sender) {
            ++calls;
            if (tasks.empty() || tasks.back() != sender->TaskName()) tasks.push_back(sender->TaskName());
            if (sender->TaskName() == "Shadow casting") ++shadowCalls;
        };
    }
    ~PumpLog() { landscape.OnProcessMessages = nullptr; }
    PumpLog(const PumpLog&) = delete;
    PumpLog& operator=(const PumpLog&) = delete;

    tGLCustomRandomHDS& landscape;
    int calls = 0;
    int shadowCalls = 0;
    std::vector<std::string> tasks;
};

std::vector<std::string> StepNames(const tGLCustomRandomHDS& landscape) {
    std::vector<std::string> names;
    for (const auto& step : landscape.StepTimes()) names.push_back(step.Step);
    return names;
}

// A MapSize 16 landscape on flat ground at height 0, with a linked renderer
// of Scale (1, 1, 1), for the normal and light-map steps.
class Lighting : public testing::Test {
protected:
    Lighting() {
        landscape.SetTerrainRenderer(&renderer);
        for (auto& column : landscape.HeightMap) column.assign(17, 0.0f);
        landscape.SetLightSmoothing(false);
    }
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
};

}  // namespace

TEST(BuildLandscape, TheProgramsLandscapeRunsItsStepsInOrder) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    ConfigureAsTheProgram(landscape, renderer);
    PumpLog log(landscape);
    landscape.BuildLandscape();

    EXPECT_EQ(StepNames(landscape),
              (std::vector<std::string>{"ClearHeightMap", "BuildHeightField", "ErodeByRain", "ErodeByLife", "BuildSea",
                                        "CopyCyclicEdges", "MarkAllDirty"}));
    // One pump per drop of rain, one per smoothed cell, one before the renderer update.
    EXPECT_EQ(log.calls, 2 * 129 * 129 + 1);
    EXPECT_EQ(log.tasks,
              (std::vector<std::string>{"Rain erosion simulation", "Erosion by life", " Updating terrain renderer"}));
    EXPECT_EQ(landscape.TaskName(), " Updating terrain renderer");
    EXPECT_EQ(landscape.Progress(), 0);
    // Without land cover nothing reads the normals or the light map: neither is made.
    EXPECT_TRUE(landscape.LightMap.empty());
    EXPECT_TRUE(landscape.NormalMap.empty());
    EXPECT_EQ(landscape.HeightRange, landscape.MaxHeight - landscape.MinHeight);

    const auto& h = landscape.HeightMap;
    ASSERT_EQ(h.size(), 129u);
    for (int k = 0; k <= 128; ++k) {
        ASSERT_EQ(h[128][k], h[0][k]) << k;
        ASSERT_EQ(h[k][128], h[k][0]) << k;
    }
    // Water deeper than the sea level (-1920) would be a flat floor at -1921.
    for (const auto& column : h) {
        for (float v : column) ASSERT_TRUE(v == -1921.0f || v >= -1920.0f) << v;
    }
}

TEST(BuildLandscape, SameSeedSameMapBitForBit) {
    TGLTerrainRenderer rendererA, rendererB, rendererC;
    tGLFractalHDS a, b, c;
    ConfigureAsTheProgram(a, rendererA);
    ConfigureAsTheProgram(b, rendererB);
    ConfigureAsTheProgram(c, rendererC);
    a.SetSeed(0);
    b.SetSeed(0);
    c.SetSeed(1);
    a.BuildLandscape();
    b.BuildLandscape();
    c.BuildLandscape();
    EXPECT_EQ(a.HeightMap, b.HeightMap);
    EXPECT_EQ(a.MinHeight, b.MinHeight);
    EXPECT_EQ(a.MaxHeight, b.MaxHeight);
    EXPECT_NE(a.HeightMap, c.HeightMap);
    // Building again gives the same map once more.
    const tMapOfSingle first = a.HeightMap;
    a.BuildLandscape();
    EXPECT_EQ(a.HeightMap, first);
}

TEST(BuildLandscape, TilesCachedBeforeABuildAreMarkedDirty) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    ConfigureAsTheProgram(landscape, renderer);
    landscape.SetDepth(5);
    THeightData* before = landscape.Request(0, 0, 33, THeightSampleType::Int16);
    EXPECT_FALSE(before->Dirty());
    landscape.BuildLandscape();
    EXPECT_TRUE(before->Dirty());
    THeightData* after = landscape.Request(0, 0, 33, THeightSampleType::Int16);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->Int16Height(5, 7), static_cast<int>(std::nearbyint(landscape.HeightMap[5][7])));
}

TEST(BuildLandscape, LandCoverAddsNormalsAndLightAndReleasesThem) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetTextureScale(2);
    PumpLog log(landscape);
    for (int build = 0; build < 2; ++build) {  // the second build needs the released normal map again
        log.tasks.clear();
        landscape.BuildLandscape();
        EXPECT_EQ(log.tasks,
                  (std::vector<std::string>{"Rain erosion simulation", "Erosion by life", "Normal computation",
                                            "Light-map computation", "Light-map smoothing", "Texture creation",
                                            " Updating terrain renderer"}));
        EXPECT_EQ(StepNames(landscape),
                  (std::vector<std::string>{"ClearHeightMap", "BuildHeightField", "ErodeByRain", "ErodeByLife",
                                            "BuildSea", "CopyCyclicEdges", "BuildNormalMap", "BuildLightMap",
                                            "BuildTextures", "MarkAllDirty"}));
        EXPECT_TRUE(landscape.NormalMap.empty());
        EXPECT_TRUE(landscape.LightMap.empty());
    }
}

TEST(BuildLandscape, APrimerLandscapeKeepsItsPresetHeights) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetLandCover(false);
    landscape.SetSea(false);
    landscape.SetErosionByRain(false);
    landscape.SetErosionByLife(false);
    for (bool primer : {true, false}) {
        landscape.SetPrimerLandscape(primer);
        landscape.ClearHeightMap();
        landscape.HeightMap[8][8] = 5000;
        landscape.HeightMap[3][12] = -4000;
        landscape.BuildLandscape();
        EXPECT_EQ(landscape.HeightMap[8][8] == 5000.0f, primer);
        EXPECT_EQ(landscape.HeightMap[3][12] == -4000.0f, primer);
        EXPECT_EQ(StepNames(landscape).front(), primer ? "BuildHeightField" : "ClearHeightMap");
    }
}

TEST(BuildLandscape, SettingsItCannotHonourFailClearly) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetTerraces(true);
    landscape.SetTerraceCount(0);
    try {
        landscape.BuildLandscape();
        FAIL() << "a terrace count of 0 was accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("TerraceCount"), std::string::npos) << e.what();
    }
}

constexpr float kFingerprintMin = -796.959473f;
constexpr float kFingerprintMax = 968.440308f;
constexpr double kFingerprintSum = 3649314.1225197464;

// Pins the program's landscape (seed 0) against unintended changes of the
// arithmetic: a few cells and the range, as this implementation makes them.
TEST(BuildLandscape, TheProgramsLandscapeKeepsItsFingerprint) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    ConfigureAsTheProgram(landscape, renderer);
    landscape.SetSeed(0);
    landscape.BuildLandscape();
    double sum = 0;
    for (const auto& column : landscape.HeightMap) {
        for (float v : column) sum += v;
    }
    EXPECT_EQ(landscape.MinHeight, kFingerprintMin);
    EXPECT_EQ(landscape.MaxHeight, kFingerprintMax);
    EXPECT_EQ(sum, kFingerprintSum);
    EXPECT_EQ(landscape.HeightMap[64][64], 245.910889f);
    EXPECT_EQ(landscape.HeightMap[5][100], 304.321869f);
}

TEST_F(Lighting, FlatGroundFacesStraightUp) {
    landscape.BuildNormalMap();
    for (const auto& column : landscape.NormalMap) {
        for (const TVector& n : column) ASSERT_EQ(n, VectorMake(0, 1, 0, 0));
    }
    struct Case {
        TVector direction;
        float light;
    };
    for (const Case& c : {Case{VectorMake(0, -1, 0, 0), 1.0f}, Case{VectorMake(-1, 0, -1, 0), 0.0f},
                          Case{VectorMake(0, 1, 0, 0), 1.0f}}) {
        landscape.SetLightDirection(c.direction);
        landscape.BuildLightMap();
        ASSERT_EQ(landscape.LightMap.size(), 17u);
        for (const auto& column : landscape.LightMap) {
            for (float v : column) ASSERT_FLOAT_EQ(v, c.light);
        }
    }
}

TEST_F(Lighting, EachCellOwnsABlockOfTexelsAndOppositeLightsAgree) {
    for (int x = 0; x <= 16; ++x) {
        for (int y = 0; y <= 16; ++y) landscape.HeightMap[x][y] = static_cast<float>((x * 37 + y * 11) % 23 * 40);
    }
    landscape.SetTextureScale(4);
    landscape.BuildNormalMap();
    landscape.SetLightDirection(VectorMake(1, -2, 0.5f, 0));
    landscape.BuildLightMap();
    const tMapOfSingle lit = landscape.LightMap;
    ASSERT_EQ(lit.size(), 68u);
    for (int a = 0; a < 68; ++a) {
        for (int b = 0; b < 68; ++b) ASSERT_EQ(lit[a][b], lit[a / 4 * 4][b / 4 * 4]) << a << "," << b;
    }
    landscape.SetLightDirection(VectorMake(-1, 2, -0.5f, 0));
    landscape.BuildLightMap();
    EXPECT_EQ(landscape.LightMap, lit);
}

TEST_F(Lighting, SmoothingRunsTextureScaleMinusOnePasses) {
    landscape.SetLightSmoothing(true);
    landscape.BuildNormalMap();
    landscape.SetLightDirection(VectorMake(0, -1, 0, 0));
    // The passes overlap on several threads, and any thread may begin one;
    // the host still sees each pass's progress, in order.
    for (int threads : {1, 2, 8}) {
        landscape.SetThreadCount(threads);
        for (auto [scale, passes] : {std::pair{1, std::vector<int>{}}, {4, std::vector<int>{25, 50, 75}}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, TextureScale " << scale);
            landscape.SetTextureScale(scale);
            std::vector<int> progress;
            const std::thread::id host = std::this_thread::get_id();
            landscape.OnProcessMessages = [&](tGLCustomRandomHDS* sender) {
                ASSERT_EQ(std::this_thread::get_id(), host);
                if (sender->TaskName() != "Light-map smoothing") return;
                if (progress.empty() || progress.back() != sender->Progress()) progress.push_back(sender->Progress());
            };
            landscape.BuildLightMap();
            EXPECT_EQ(progress, passes);
            // Smoothing a uniform light leaves it uniform.
            for (const auto& column : landscape.LightMap) {
                for (float v : column) ASSERT_NEAR(v, 1.0f, 1e-5);
            }
        }
    }
}

TEST_F(Lighting, AfterABuildReleasedTheNormalsTheLightMapFailsClearly) {
    landscape.BuildLandscape();
    ASSERT_TRUE(landscape.NormalMap.empty());
    try {
        landscape.BuildLightMap();
        FAIL() << "a light map was built without normals";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("normal map"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(landscape.LightMap.empty());
    landscape.BuildNormalMap();
    landscape.BuildLightMap();
    EXPECT_EQ(landscape.LightMap.size(), 17u);
}

TEST_F(Lighting, ARidgeCastsShadowsThatWrapOnlyWhenCyclic) {
    // A ridge along column 10; light travelling towards -x and down.
    for (int y = 0; y <= 16; ++y) landscape.HeightMap[10][y] = 10000;
    landscape.SetShadows(true);
    landscape.SetLightDirection(VectorMake(-1, -1, 0, 0));
    const float sunlit = std::sqrt(0.5f);
    for (bool cyclic : {true, false}) {
        landscape.SetCyclic(cyclic);
        landscape.BuildNormalMap();
        PumpLog log(landscape);
        landscape.BuildLightMap();
        const auto& light = landscape.LightMap;
        EXPECT_EQ(light[5][3], 0.0f) << "before the ridge, cyclic " << cyclic;
        EXPECT_EQ(light[2][8], 0.0f) << "before the ridge, cyclic " << cyclic;
        // Past the ridge the ray leaves the map: it meets the ridge's next copy only when cyclic.
        EXPECT_NEAR(light[12][3], cyclic ? 0.0f : sunlit, 1e-6) << "past the ridge, cyclic " << cyclic;
        int shadowed = 0;
        for (int i = 0; i <= 16; ++i) {
            for (int j = 0; j <= 16; ++j) shadowed += light[i][j] == 0.0f;
        }
        EXPECT_EQ(log.shadowCalls, shadowed);
    }

    // Cells that the light does not reach cast no ray at all.
    landscape.SetLightDirection(VectorMake(-1, 0, -1, 0));
    for (auto& column : landscape.HeightMap) column.assign(17, 0.0f);
    landscape.BuildNormalMap();
    PumpLog log(landscape);
    landscape.BuildLightMap();
    EXPECT_EQ(log.shadowCalls, 0);
}
