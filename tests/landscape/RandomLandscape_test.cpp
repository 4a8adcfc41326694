/*
 * Checks the height lookups on a small hand-made map, and what happens to a terrain renderer when
 * a linked landscape source receives freshly built maps. The lookup tests share a fixture whose
 * cell values give away their coordinates, so a wrong wrap, clamp or swapped axis changes the
 * result. The renderer tests link source and renderer first and then hand over maps, since it is
 * the arrival of maps that sets tile size, texture span, scale and bounds handler. The last test
 * covers lifetime: the renderer must stay usable once its source is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Turns a thrown Exception into its message so that a test can compare texts. Other exception
// types pass through, and a normal return yields a marker text that no expected message equals.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A map of MapSize 8 whose cell [x][y] holds 10 x + y.
struct NumberedMap : testing::Test {
    // With y at most 8, 10 x + y differs for every cell. Row and column 8 are not copies of row
    // and column 0, so a lookup that fails to wrap shows up as well.
    NumberedMap() {
        for (int x = 0; x <= 8; ++x) {
            for (int y = 0; y <= 8; ++y) heights[x][y] = static_cast<float>(10 * x + y);
        }
    }
    tMapOfSingle heights{9, 0.0f};
};

// The program's landscape without land cover at depth, built from a stream at 0.
tLandscapeMaps Built(int depth, bool cyclic = true) {
    LandscapeSettings settings;
    settings.Depth = depth;
    settings.Amplitude = 30;
    settings.Cyclic = cyclic;
    tRandomStream random;
    return *BuildLandscape(settings, random);
}

}  // namespace

TEST_F(NumberedMap, BoundedHeightWrapsOrClamps) {
    struct Case {
        bool cyclic;
        int x, y;
        int expectedX, expectedY;
    };
    // Cyclic coordinates have period 8, so 8 becomes 0 and -9 becomes 7. Without wrapping the
    // range is 0 to 8 inclusive, so 8 stays 8.
    const Case cases[] = {
        {true, -1, 8, 7, 0},  {true, 3, 5, 3, 5},  {true, 9, -8, 1, 0},
        {true, -9, 17, 7, 1},  // beyond one period either way
        {false, -1, 9, 0, 8}, {false, 8, 0, 8, 0}, {false, -100, 100, 0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundCoordinate(c.x, 8, c.cyclic), c.expectedX) << c.cyclic << " " << c.x;
        EXPECT_EQ(BoundCoordinate(c.y, 8, c.cyclic), c.expectedY) << c.cyclic << " " << c.y;
        EXPECT_EQ(BoundedHeight(heights, c.cyclic, c.x, c.y), 10.0f * c.expectedX + c.expectedY);
    }
}

TEST_F(NumberedMap, InterpolatedMapHeightIsPlanarOnEachTriangle) {
    // Make the cell (2..3, 3..4) non-planar so that the two triangles differ.
    heights[3][4] = 100;
    struct Case {
        float x, y;
        float expected;
    };
    // The diagonal runs from (2,3) to (3,4), and on it both triangles agree: (23 + 100) / 2 =
    // 61.5. In the last case rounding down instead of toward zero would pick cell 7 after wrapping
    // and give 35, not -5.
    const Case cases[] = {
        {2.0f, 3.0f, 23},        // a grid point
        {2.25f, 3.75f, 42.75f},  // triangle (2,4) (3,4) (2,3): 24 + 76 * .25 + (23 - 24) * .25
        {2.75f, 3.25f, 47.25f},  // triangle (3,3) (2,3) (3,4): 33 + (23 - 33) * .25 + (100 - 33) * .25
        {2.5f, 3.5f, 61.5f},     // on the diagonal: the second triangle
        {7.5f, 8.0f, 35.0f},     // beyond the last column: rows and columns 8 wrap to 0
        {-0.5f, 0.0f, -5.0f},    // truncation toward zero: cell (0, 0) with fi = -0.5
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(InterpolatedMapHeight(heights, true, c.x, c.y), c.expected) << c.x << ", " << c.y;
    }
    EXPECT_THROW(InterpolatedMapHeight(heights, true, std::nanf(""), 1), Exception);
}

TEST(RandomLandscape, DepthOutsideItsRangeIsRejected) {
    // 0 and 15 lie just outside the two ends of the range.
    for (int depth : {0, -3, 15}) {
        LandscapeSettings settings;
        settings.Depth = depth;
        tRandomStream random(5);
        EXPECT_EQ(ErrorOf([&] { BuildLandscape(settings, random); }),
                  "Depth must lie in 1 .. 14, not " + std::to_string(depth));
        EXPECT_EQ(random.State(), 5u) << "a refused build draws nothing";
    }
}

// With n = 2^depth, tiles per texture is n divided by the tile size, and the pool size is 2 n².
// Depth 5 gives 32 / 16 = 2 and 2 * 32 * 32 = 2048.
TEST(RandomLandscapeRenderer, TheMapsSizeTheLinkedRenderer) {
    struct Case {
        int depth;
        int tileSize;
        float tilesPerTexture;
        int maxPoolSize;
    };
    // The renderer holds tile sizes of at least 8; the ground texture spans the
    // whole map, a fraction of a tile where the tile is larger than the map.
    const Case cases[] = {{1, 8, 0.25f, 8}, {2, 8, 0.5f, 32}, {3, 8, 1, 128},    {4, 8, 2, 512},
                          {5, 16, 2, 2048}, {6, 32, 2, 8192}, {7, 32, 4, 32768}, {8, 32, 8, 131072}};
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape("RandomLandscape1");
    landscape.SetTerrainRenderer(&renderer);
    EXPECT_EQ(renderer.HeightDataSource(), &landscape);
    // One renderer and one source serve all depths, so each new set of maps must replace the
    // values left by the one before.
    for (const Case& c : cases) {
        landscape.SetMaps(Built(c.depth));
        const int n = 1 << c.depth;
        EXPECT_EQ(landscape.MapSize(), n);
        EXPECT_EQ(landscape.Maps().HeightMap.Side(), n + 1);
        EXPECT_TRUE(landscape.Maps().NormalMap.Empty()) << "made only with land cover";
        EXPECT_EQ(renderer.TileSize(), c.tileSize) << c.depth;
        EXPECT_EQ(renderer.TilesPerTexture(), c.tilesPerTexture) << c.depth;
        EXPECT_EQ(landscape.MaxPoolSize(), c.maxPoolSize) << c.depth;
    }
    landscape.SetTerrainRenderer(nullptr);
    EXPECT_EQ(renderer.HeightDataSource(), nullptr);
}

TEST(RandomLandscapeRenderer, CyclicDecidesTheRenderersBounds) {
    // Declared before the source, so it is destroyed after it; this test never unlinks the two.
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape("RandomLandscape1");
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetMaps(Built(4, true));
    EXPECT_FALSE(renderer.OnGetTerrainBounds);
    landscape.SetMaps(Built(4, false));
    ASSERT_TRUE(renderer.OnGetTerrainBounds);
    float l = 0, t = 0, r = 0, b = 0;
    renderer.OnGetTerrainBounds(l, t, r, b);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(t, 16.0f);
    EXPECT_EQ(r, 16.0f);
    EXPECT_EQ(b, 0.0f);
    // Going back to a cyclic map must also remove the handler that the bounded map installed.
    landscape.SetMaps(Built(4, true));
    EXPECT_FALSE(renderer.OnGetTerrainBounds);
}

TEST(RandomLandscapeRenderer, AMapSmallerThanATileIsBoundedByItsOneTile) {
    // Maps of 2 and 4 cells take the renderer's smallest tile, of 8.
    for (auto [depth, bound] : {std::pair{1, 8.0f}, {2, 8.0f}, {3, 8.0f}, {4, 16.0f}}) {
        TGLTerrainRenderer renderer;
        tGLFractalHDS landscape("RandomLandscape1");
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetMaps(Built(depth, false));
        ASSERT_TRUE(renderer.OnGetTerrainBounds);
        float l = 0, t = 0, r = 0, b = 0;
        renderer.OnGetTerrainBounds(l, t, r, b);
        EXPECT_EQ(r, bound) << depth;
        EXPECT_EQ(t, bound) << depth;
        landscape.SetTerrainRenderer(nullptr);
    }
}

TEST(RandomLandscapeRenderer, TheMapsScaleTheRendererToTheMap) {
    // The expected z is the map side over 128: 256 / 128 = 2 at depth 8 and 32 / 128 = 0.25 at
    // depth 5.
    for (auto [depth, z] : {std::pair{7, 1.0f}, {8, 2.0f}, {5, 0.25f}}) {
        TGLTerrainRenderer renderer;
        tGLFractalHDS landscape("RandomLandscape1");
        landscape.SetTerrainRenderer(&renderer);
        // An uneven scale set beforehand shows that the maps overwrite all three axes.
        renderer.SetScale(3, 4, 5);
        landscape.SetMaps(Built(depth));
        EXPECT_EQ(renderer.Scale(), VectorMake(1, 1, z)) << depth;
        EXPECT_EQ(landscape.Maps().Scale, AffineVectorMake(1, 1, z));
        landscape.SetTerrainRenderer(nullptr);
    }
}

TEST(RandomLandscapeRenderer, ARendererThatOutlivesItsSourceKeepsWorking) {
    TGLTerrainRenderer renderer;
    {
        tGLFractalHDS landscape("RandomLandscape1");
        landscape.SetTerrainRenderer(&renderer);
        // The map must not be cyclic, as only then is a bounds handler installed that can outlast
        // the source.
        landscape.SetMaps(Built(3, false));
    }
    EXPECT_EQ(renderer.HeightDataSource(), nullptr);
    // The handler left behind no longer reaches the source: the bounds stay as given.
    ASSERT_TRUE(renderer.OnGetTerrainBounds);
    // Starting values that a working handler would change: for this map of 8 it would set left to
    // 0 and right to 8.
    float l = -5, t = 5, r = 5, b = -5;
    renderer.OnGetTerrainBounds(l, t, r, b);
    EXPECT_EQ(l, -5.0f);
    EXPECT_EQ(r, 5.0f);
}
