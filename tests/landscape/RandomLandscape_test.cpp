#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

int NameNumber(const tGLBaseRandomHDS& source) {
    const std::string prefix = "RandomLandscape";
    EXPECT_EQ(source.Name().rfind(prefix, 0), 0u) << source.Name();
    return std::stoi(source.Name().substr(prefix.size()));
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A landscape of MapSize 8 whose cell [x][y] holds 10 x + y.
struct NumberedMap : testing::Test {
    NumberedMap() {
        landscape.SetDepth(3);
        for (int x = 0; x <= 8; ++x) {
            for (int y = 0; y <= 8; ++y) landscape.HeightMap[x][y] = static_cast<float>(10 * x + y);
        }
    }
    tGLFractalHDS landscape;
};

}  // namespace

TEST(RandomLandscape, ConstructionLeavesTheDocumentedDefaults) {
    SetRandSeed(20261216);
    tGLFractalHDS l;
    EXPECT_EQ(l.Seed(), 20261216);
    EXPECT_EQ(l.MapSize(), 16);
    EXPECT_EQ(l.Depth(), 4);
    EXPECT_EQ(l.HeightMap.size(), 17u);
    EXPECT_EQ(l.HeightMap[16].size(), 17u);
    EXPECT_TRUE(l.NormalMap.empty()) << "made only when something needs the normals";
    EXPECT_EQ(l.MaxPoolSize(), 512);
    EXPECT_EQ(l.Amplitude(), 50);
    EXPECT_EQ(l.MinHeight, -3200.0f);
    EXPECT_EQ(l.MaxHeight, 3200.0f);
    EXPECT_EQ(l.HeightRange, 6400.0f);
    EXPECT_EQ(l.Roughness(), 0.4f);
    EXPECT_TRUE(l.Cyclic());
    EXPECT_TRUE(l.Sea());
    EXPECT_TRUE(l.LandCover());
    EXPECT_TRUE(l.Lighting());
    EXPECT_TRUE(l.LightSmoothing());
    EXPECT_FALSE(l.Shadows());
    EXPECT_FALSE(l.PrimerLandscape());
    EXPECT_FALSE(l.KeepNormals());
    EXPECT_EQ(l.TextureScale(), 1);
    EXPECT_EQ(l.MaterialName(), "");
    EXPECT_EQ(l.AmbientLight(), 0.5f);
    EXPECT_EQ(l.SeaLevel(), 0.0f);
    EXPECT_EQ(l.SeaTransparency(), 0.0f);
    EXPECT_EQ(l.LightDirection(), VectorMake(-1, 0, -1, 0));
    EXPECT_EQ(l.LightColor(), VectorMake(1, 1, 1, 0));
    EXPECT_TRUE(l.ErosionByRain());
    EXPECT_EQ(l.RainErosionRate(), 0.5f);
    EXPECT_EQ(l.RainDepositRate(), 0.5f);
    EXPECT_TRUE(l.ErosionByLife());
    EXPECT_EQ(l.LifeCentreWeight(), 1.0f);
    EXPECT_FALSE(l.ErosionBySea());
    EXPECT_EQ(l.SeaErosionBand(), 0.01f);
    EXPECT_FALSE(l.Terraces());
    EXPECT_EQ(l.TerraceCount(), 0);
    EXPECT_EQ(l.Progress(), 0);
    EXPECT_EQ(l.TerrainRenderer(), nullptr);
}

TEST(RandomLandscape, SourcesAreNumberedInOrderOfCreation) {
    tGLFractalHDS first;
    tGLFractalHDS second;
    EXPECT_EQ(NameNumber(second), NameNumber(first) + 1);
}

TEST(RandomLandscape, SourcesMadeOnSeveralThreadsGetNumbersOfTheirOwn) {
    constexpr int kThreads = 4, kPerThread = 8;
    std::vector<std::vector<int>> numbers(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&numbers, t] {
                for (int k = 0; k < kPerThread; ++k)
                    numbers[static_cast<size_t>(t)].push_back(NameNumber(tGLFractalHDS()));
            });
        }
    }
    std::set<int> distinct;
    for (const std::vector<int>& made : numbers) distinct.insert(made.begin(), made.end());
    ASSERT_EQ(distinct.size(), size_t{kThreads * kPerThread});
    EXPECT_EQ(*distinct.rbegin() - *distinct.begin(), kThreads * kPerThread - 1) << "no number skipped";
}

TEST(RandomLandscape, HeightUnitSettingsAreHeldInMapUnits) {
    tGLFractalHDS l;
    l.SetAmplitude(30);
    l.SetSeaLevel(-l.Amplitude() * 0.5f);
    EXPECT_EQ(l.SeaLevel(), -15.0f);
    l.SetSeaTransparency(0.5f);
    EXPECT_EQ(l.SeaTransparency(), 0.5f);
    EXPECT_EQ(l.MinHeight, -1920.0f);
    EXPECT_EQ(l.MaxHeight, 1920.0f);
    EXPECT_EQ(l.HeightRange, 3840.0f);
    // The stored sea level, -1920 map units, puts deep water at -1921.
    l.HeightMap[3][4] = -5000;
    l.HeightMap[5][6] = -1920;
    l.BuildSea();
    EXPECT_EQ(l.HeightMap[3][4], -1921.0f);
    EXPECT_EQ(l.HeightMap[5][6], -1920.0f);
}

TEST(RandomLandscape, DepthOutsideItsRangeIsRejected) {
    tGLFractalHDS l;
    for (int depth : {0, -3, 15}) {
        EXPECT_THROW(l.SetDepth(depth), Exception) << depth;
    }
    EXPECT_EQ(l.Depth(), 4);
    EXPECT_EQ(l.MapSize(), 16);
    EXPECT_THROW(l.SetMapSize(1), Exception);
    l.SetDepth(1);
    EXPECT_EQ(l.MapSize(), 2);
    EXPECT_EQ(l.MaxPoolSize(), 8);
}

TEST_F(NumberedMap, BoundCoordinatesWrapsOrClamps) {
    struct Case {
        bool cyclic;
        int x, y;
        int expectedX, expectedY;
    };
    const Case cases[] = {
        {true, -1, 8, 7, 0},  {true, 3, 5, 3, 5},  {true, 9, -8, 1, 0},
        {true, -9, 17, 7, 1},  // beyond one period either way
        {false, -1, 9, 0, 8}, {false, 8, 0, 8, 0}, {false, -100, 100, 0, 8},
    };
    for (const Case& c : cases) {
        landscape.SetCyclic(c.cyclic);
        int x = c.x, y = c.y;
        landscape.BoundCoordinates(x, y);
        EXPECT_EQ(x, c.expectedX) << c.cyclic << " " << c.x;
        EXPECT_EQ(y, c.expectedY) << c.cyclic << " " << c.y;
        EXPECT_EQ(landscape.BoundedHeight(c.x, c.y), 10.0f * c.expectedX + c.expectedY);
    }
}

TEST_F(NumberedMap, InterpolatedMapHeightIsPlanarOnEachTriangle) {
    // Make the cell (2..3, 3..4) non-planar so that the two triangles differ.
    landscape.HeightMap[3][4] = 100;
    struct Case {
        float x, y;
        float expected;
    };
    const Case cases[] = {
        {2.0f, 3.0f, 23},        // a grid point
        {2.25f, 3.75f, 42.75f},  // triangle (2,4) (3,4) (2,3): 24 + 76 * .25 + (23 - 24) * .25
        {2.75f, 3.25f, 47.25f},  // triangle (3,3) (2,3) (3,4): 33 + (23 - 33) * .25 + (100 - 33) * .25
        {2.5f, 3.5f, 61.5f},     // on the diagonal: the second triangle
        {7.5f, 8.0f, 35.0f},     // beyond the last column: rows and columns 8 wrap to 0
        {-0.5f, 0.0f, -5.0f},    // truncation toward zero: cell (0, 0) with fi = -0.5
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(landscape.InterpolatedMapHeight(c.x, c.y), c.expected) << c.x << ", " << c.y;
    }
    EXPECT_THROW(landscape.InterpolatedMapHeight(std::nanf(""), 1), Exception);
}

TEST_F(NumberedMap, TerrainBoundsAndClearing) {
    float l = -1, t = -1, r = -1, b = -1;
    landscape.GetTerrainBounds(l, t, r, b);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(t, 8.0f);
    EXPECT_EQ(r, 8.0f);
    EXPECT_EQ(b, 0.0f);
    landscape.ClearHeightMap();
    for (const auto& column : landscape.HeightMap) {
        for (float h : column) EXPECT_EQ(h, EmptyHeight);
    }
}

TEST(RandomLandscape, WithoutRendererTheScaleAndTheBuildFail) {
    tGLFractalHDS l;
    EXPECT_EQ(ErrorOf([&] { l.TerrainScale(); }), "No TerrainRenderer defined");
    EXPECT_EQ(ErrorOf([&] { l.BuildLandscape(); }), "No TerrainRenderer defined");
}

TEST(RandomLandscapeRenderer, DepthSizesTheLinkedRenderer) {
    struct Case {
        int depth;
        int tileSize;
        float tilesPerTexture;
        int maxPoolSize;
    };
    // The renderer holds tile sizes of at least 8; the ground texture spans the
    // whole map, a fraction of a tile where the tile is larger than the map.
    const Case cases[] = {{1, 8, 0.25f, 8},   {2, 8, 0.5f, 32},   {3, 8, 1, 128},     {4, 8, 2, 512},
                          {5, 16, 2, 2048},   {6, 32, 2, 8192},   {7, 32, 4, 32768},  {8, 32, 8, 131072}};
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    EXPECT_EQ(renderer.HeightDataSource(), &landscape);
    for (const Case& c : cases) {
        landscape.SetDepth(c.depth);
        const int n = 1 << c.depth;
        EXPECT_EQ(landscape.MapSize(), n);
        EXPECT_EQ(landscape.HeightMap.size(), static_cast<size_t>(n + 1));
        EXPECT_TRUE(landscape.NormalMap.empty()) << "made only when something needs the normals";
        EXPECT_EQ(renderer.TileSize(), c.tileSize) << c.depth;
        EXPECT_EQ(renderer.TilesPerTexture(), c.tilesPerTexture) << c.depth;
        EXPECT_EQ(landscape.MaxPoolSize(), c.maxPoolSize) << c.depth;
    }
    landscape.SetTerrainRenderer(nullptr);
    EXPECT_EQ(renderer.HeightDataSource(), nullptr);
}

TEST(RandomLandscapeRenderer, DepthBeforeTheRendererLeavesItsTileSize) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    landscape.SetDepth(7);
    landscape.SetTerrainRenderer(&renderer);
    EXPECT_EQ(renderer.TileSize(), 16);
    EXPECT_EQ(renderer.TilesPerTexture(), 1.0f);
    landscape.SetDepth(7);
    EXPECT_EQ(renderer.TileSize(), 32);
    EXPECT_EQ(renderer.TilesPerTexture(), 4.0f);
}

TEST(RandomLandscapeRenderer, CyclicDecidesTheRenderersBounds) {
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    // Linking always installs the bounds handler, Cyclic as it may be.
    landscape.SetCyclic(true);
    landscape.SetTerrainRenderer(&renderer);
    ASSERT_TRUE(renderer.OnGetTerrainBounds);

    landscape.SetCyclic(true);
    EXPECT_FALSE(renderer.OnGetTerrainBounds);
    landscape.SetCyclic(false);
    ASSERT_TRUE(renderer.OnGetTerrainBounds);
    float l = 0, t = 0, r = 0, b = 0;
    renderer.OnGetTerrainBounds(l, t, r, b);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(t, 16.0f);
    EXPECT_EQ(r, 16.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST(RandomLandscapeRenderer, TheBuildScalesTheRendererToTheMap) {
    for (auto [depth, z] : {std::pair{7, 1.0f}, {8, 2.0f}, {5, 0.25f}}) {
        TGLTerrainRenderer renderer;
        tGLFractalHDS landscape;
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetLandCover(false);
        landscape.SetDepth(depth);
        renderer.SetScale(3, 4, 5);
        landscape.BuildLandscape();
        EXPECT_EQ(renderer.Scale(), VectorMake(1, 1, z)) << depth;
        EXPECT_EQ(landscape.TerrainScale(), AffineVectorMake(1, 1, z));
    }
}

TEST(RandomLandscapeRenderer, ARendererThatOutlivesItsSourceKeepsWorking) {
    TGLTerrainRenderer renderer;
    {
        tGLFractalHDS landscape;
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetCyclic(false);
    }
    EXPECT_EQ(renderer.HeightDataSource(), nullptr);
    // The handler left behind no longer reaches the source: the bounds stay as given.
    ASSERT_TRUE(renderer.OnGetTerrainBounds);
    float l = -5, t = 5, r = 5, b = -5;
    renderer.OnGetTerrainBounds(l, t, r, b);
    EXPECT_EQ(l, -5.0f);
    EXPECT_EQ(r, 5.0f);
}

TEST(RandomLandscape, DefaultTexelColourIsWaterOrLandWithALittleNoise) {
    tGLFractalHDS landscape;
    ASSERT_TRUE(landscape.OnDrawTexture);
    landscape.SetSeaLevel(-1);  // -128 map units
    struct Case {
        double z;
        TVector base;
    };
    const Case cases[] = {
        {-200, VectorMake(0, 0, 1, 1)}, {-128, VectorMake(0, 0, 1, 1)}, {-127.5, VectorMake(0, 128.0f / 255, 0, 1)}};
    for (const Case& c : cases) {
        SetRandSeed(77);
        const double r = Random();
        SetRandSeed(77);
        TVector colour{};
        landscape.OnDrawTexture(&landscape, 3, 4, c.z, VectorMake(0, 1, 0), colour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], static_cast<float>(c.base[i] + r * 0.05)) << c.z << " " << i;
        EXPECT_EQ(RandSeed(), (77u * 134775813u + 1u));
    }
}
