/*
 * Checks how the terrain renderer sizes, holds and gives back its height tiles, which area it
 * plans to walk for a camera, and how it answers height and ray queries. Sources backed by a
 * function supply the relief, so expected heights can be worked out by hand. TableTile pulls a
 * tile from the source into the renderer, which then holds a use on it and a destroy hook in it;
 * several tests follow those two through setting changes and through either side being destroyed
 * first. Nothing is drawn: ComputeFrame is called directly with a hand-made render context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "TerrainFixtures.h"
#include "base/Exceptions.h"
#include "scene/RenderContext.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Flat relief of height 10: a height unit is 128 sample steps, and 1280 / 128 = 10.
int16_t Constant1280(int32_t, int32_t) { return 1280; }

// The camera position goes in twice, as the camera and as the clipping origin, so that both
// describe one viewpoint. The default far distance of 100 enters the expected ranges below.
TRenderContextInfo CameraAt(float x, float y, float z, float farClipping = 100) {
    TRenderContextInfo rci;
    rci.cameraPosition = PointMake(x, y, z);
    rci.rcci.origin = rci.cameraPosition;
    rci.rcci.farClippingDistance = farClipping;
    return rci;
}

}  // namespace

// Sizes round up to a power of two and never go below 8, so 33 gives 64, while zero and negative
// values give 8.
TEST(TerrainRenderer, TileSizeBecomesAPowerOfTwoOfAtLeast8) {
    const std::pair<int32_t, int32_t> cases[] = {{5, 8}, {20, 32}, {32, 32}, {8, 8}, {1, 8}, {-4, 8}, {33, 64}, {0, 8}};
    for (const auto& [value, expected] : cases) {
        TGLTerrainRenderer renderer;
        renderer.SetTileSize(value);
        EXPECT_EQ(renderer.TileSize(), expected) << value;
        EXPECT_FLOAT_EQ(renderer.InverseTileSize(), 1.0f / expected) << value;
    }
    // A refused size must leave the old one in force, here the default of 16.
    TGLTerrainRenderer renderer;
    EXPECT_THROW(renderer.SetTileSize(1 << 20), Exception);
    EXPECT_EQ(renderer.TileSize(), 16);
}

TEST(TerrainRenderer, SettingTheTileSizeReleasesTheTilesUnlessItIsUnchanged) {
    TFunctionHDS source(Constant1280);
    TGLTerrainRenderer renderer;
    renderer.SetHeightDataSource(&source);
    // A tile of 16 steps has 17 samples a side, because both borders are included. The use count
    // and the hook are asserted first, since the later checks that they are gone would otherwise
    // prove nothing.
    THeightData* tile = renderer.TableTile(0, 0, true);
    ASSERT_EQ(tile->Size(), 17);
    ASSERT_EQ(tile->UseCount(), 1);
    ASSERT_TRUE(tile->OnDestroy);

    // Earlier calls have already recorded changes, so the mask is emptied to show what SetTileSize
    // alone adds.
    renderer.ClearChanges();
    renderer.SetTileSize(16);
    EXPECT_EQ(renderer.Changes(), 0u) << "no notification";
    EXPECT_EQ(renderer.HeldTileCount(), 1) << "no release";
    EXPECT_EQ(tile->UseCount(), 1);

    // 20 becomes 32, which differs from 16, so the held tile no longer fits. The old tile is still
    // read afterwards, which relies on the source keeping a tile that has no users.
    renderer.SetTileSize(20);
    EXPECT_NE(renderer.Changes() & ocStructure, 0u);
    EXPECT_EQ(renderer.HeldTileCount(), 0);
    EXPECT_EQ(tile->UseCount(), 0);
    EXPECT_FALSE(tile->OnDestroy);
    EXPECT_EQ(renderer.TableTile(0, 0, true)->Size(), 33);
}

// Different origins may share a value: (64, 0) and (0, 32) both give 65, so a lookup by hash must
// still compare the coordinates. A negative origin must give a non-negative result.
TEST(TerrainRenderer, TableHash) {
    struct Case {
        int32_t left, top, hash;
    };
    const Case cases[] = {
        {0, 0, 0}, {64, 0, 65}, {0, 32, 65}, {32, 64, 162}, {-1, 0, 1021}, {4096, 2048, 130},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TGLTerrainRenderer::TableHash(c.left, c.top), c.hash) << c.left << ", " << c.top;
}

TEST(TerrainRenderer, TileOriginOfAPosition) {
    TGLTerrainRenderer renderer;
    renderer.SetTileSize(32);
    // A border goes to the tile above it when its index is even, below when odd.
    const std::pair<float, int32_t> cases[] = {{64, 64}, {32, 0},    {16, 0},    {48, 32},   {63.9f, 32},
                                               {0, 0},   {-16, -32}, {-32, -64}, {-64, -64}, {1000, 992}};
    // The expected origins equal position / 32 - 0.5, rounded half to even, times 32. Position 32
    // gives 0.5, then 0; 64 gives 1.5, then 2, so 64; -32 gives -1.5, then -2, so -64. A plain
    // floor would fail at 32.
    for (const auto& [position, origin] : cases) EXPECT_EQ(renderer.TileOrigin(position), origin) << position;
}

TEST(TerrainRenderer, FrameAroundTheCamera) {
    TGLTerrainRenderer renderer;
    renderer.SetTileSize(32);
    renderer.SetQualityDistance(100);
    const TTerrainFrame frame = renderer.ComputeFrame(CameraAt(10, 20, 5));
    EXPECT_EQ(frame.observer, AffineVectorMake(10, 20, 5));
    // The eye is the centre of the tile under the camera: x 10 and y 20 both lie in 0 .. 32, hence
    // 16. The height is not snapped.
    EXPECT_EQ(frame.eye, AffineVectorMake(16, 16, 5));
    // Half the diagonal of a tile: the root of 16 * 16 + 16 * 16.
    EXPECT_NEAR(frame.halfDiag, 22.627f, 0.001f);
    // (100 + 22.63) / 32 + 1 = 4.83 rounds to 5 tiles, and 5 * 32 = 160.
    EXPECT_EQ(frame.range, 160);
    EXPECT_EQ(frame.minX, 16 - 160);
    EXPECT_EQ(frame.maxX, 16 + 160);
    EXPECT_EQ(frame.minY, 16 - 160);
    EXPECT_EQ(frame.maxY, 16 + 160);
    EXPECT_EQ((frame.maxX - frame.minX) / 32 + 1, 11) << "tiles per row";
    EXPECT_EQ(frame.lag, 12);
    EXPECT_NEAR(frame.tileRadius, 334.1f, 0.05f);
    EXPECT_NEAR(frame.qualityDist, 267.05f, 0.05f);
    // Worked out in double and stored as singles (single arithmetic is one step off here).
    EXPECT_EQ(frame.tileRadius, static_cast<float>(std::sqrt(256.0 * 256.0 + 2 * 16.0 * 16.0) * 1.3));
    EXPECT_EQ(frame.qualityDist, 100 + frame.tileRadius * 0.5f);
    EXPECT_FLOAT_EQ(frame.texFactor, 1.0f / 32);

    // A quality distance of zero is passed on as -1, without the half tile radius that a positive
    // distance gets.
    renderer.SetQualityDistance(0);
    renderer.SetTilesPerTexture(4);
    renderer.SetScale(2, 1, 0.5f);
    const TTerrainFrame scaled = renderer.ComputeFrame(CameraAt(10, 20, 5));
    EXPECT_EQ(scaled.qualityDist, -1);
    // One texture now spans 4 tiles of 32 steps, so a step covers 1/128 of it.
    EXPECT_FLOAT_EQ(scaled.texFactor, 1.0f / 128);
    // Local units: the camera's x is halved; range (100 + 35.78) / 2 -> round(3.12) * 32.
    EXPECT_EQ(scaled.eye.x, 16);
    // The diagonal is measured with the scale applied: the root of 32 * 32 + 16 * 16.
    EXPECT_NEAR(scaled.halfDiag, 35.777f, 0.001f);
    EXPECT_EQ(scaled.range, 96);
    EXPECT_NEAR(scaled.tileRadius, std::sqrt(128.0f * 128.0f + 35.777f * 35.777f) * 1.3f, 0.01f);
    EXPECT_EQ(scaled.tileRadius, static_cast<float>(std::sqrt(128.0 * 128.0 + 32.0 * 32.0 + 16.0 * 16.0) * 1.3));
}

TEST(TerrainRenderer, BoundsHandlerLimitsTheArea) {
    TGLTerrainRenderer renderer;
    renderer.SetTileSize(32);
    float seen[4] = {};
    // The handler receives the walked area and narrows it in place, so the incoming values must be
    // saved before they are overwritten. Top is the larger y and bottom the smaller.
    renderer.OnGetTerrainBounds = [&](float& l, float& t, float& r, float& b) {
        seen[0] = l, seen[1] = t, seen[2] = r, seen[3] = b;
        l = 0, t = 128, r = 128, b = 0;
    };
    // The camera's tile has its centre at (80, 48), and the range is 160 as before. The bounds 0
    // .. 128 hold four tiles, whose centres run from 16 to 112.
    const TTerrainFrame frame = renderer.ComputeFrame(CameraAt(70, 60, 3));
    EXPECT_EQ(seen[0], 80 - 160) << "called with the walked area: l = minX";
    EXPECT_EQ(seen[1], 48 + 160) << "t = maxY";
    EXPECT_EQ(seen[2], 80 + 160) << "r = maxX";
    EXPECT_EQ(seen[3], 48 - 160) << "b = minY";
    EXPECT_EQ(frame.minX, 16);
    EXPECT_EQ(frame.maxX, 112);
    EXPECT_EQ(frame.minY, 16);
    EXPECT_EQ(frame.maxY, 112);

    // Far from the bounded area nothing is left to walk.
    const TTerrainFrame away = renderer.ComputeFrame(CameraAt(2000, 60, 3));
    // An empty area shows as a minimum above the maximum, so loops from one to the other do no
    // steps.
    EXPECT_GT(away.minX, away.maxX);
}

// Bounds on tile edges keep exactly the tiles between them, an odd number of
// tiles out as well as an even one; a bound inside a tile keeps the near tile
// that holds it and leaves out the far one it cuts.
TEST(TerrainRenderer, BoundsOnTileEdgesKeepTheTilesBetweenThem) {
    struct Case {
        float low, high;            // the bounds, the same along x and y
        float firstTile, lastTile;  // the centres of the first and last tile kept
    };
    // The case 10 .. 90 shows the uneven treatment of cut tiles: 10 lies in the tile centred at
    // 16, which stays, while 90 cuts the one centred at 80, so the last kept is 48.
    const Case cases[] = {
        {0, 32, 16, 16}, {0, 96, 16, 80}, {32, 64, 48, 48}, {0, 128, 16, 112}, {-32, 96, -16, 80}, {10, 90, 16, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        TGLTerrainRenderer renderer;
        renderer.SetTileSize(32);
        renderer.OnGetTerrainBounds = [&](float& l, float& t, float& r, float& b) {
            l = b = c.low;
            r = t = c.high;
        };
        // The walked area runs from -80 to 240 along x and from -112 to 208 along y.
        const TTerrainFrame frame = renderer.ComputeFrame(CameraAt(70, 60, 3));
        EXPECT_EQ(frame.minX, c.firstTile);
        EXPECT_EQ(frame.minY, c.firstTile);
        EXPECT_EQ(frame.maxX, c.lastTile);
        EXPECT_EQ(frame.maxY, c.lastTile);
    }
}

TEST(TerrainRenderer, HeightAtUnderAPoint) {
    TGLTerrainRenderer renderer;
    // Without a source the answer is 0, not an error.
    EXPECT_EQ(renderer.HeightAt(PointMake(3, 4, 5)), 0) << "no source";

    TFunctionHDS source(Constant1280);
    renderer.SetHeightDataSource(&source);
    EXPECT_FLOAT_EQ(renderer.HeightAt(PointMake(3, 4, 5)), 10);
    // The z scale stretches the height: 10 * 2 = 20.
    renderer.SetScale(1, 1, 2);
    EXPECT_FLOAT_EQ(renderer.HeightAt(PointMake(3, 4, 5)), 20);

    // Turned as the program turns it (height along world y), on a slope of
    // one height unit per local x step.
    TFunctionHDS slope([](int32_t x, int32_t) { return static_cast<int16_t>(128 * x); });
    TGLTerrainRenderer turned;
    turned.SetUp(0, 0, 1);
    turned.SetDirection(0, 1, 0);
    turned.SetHeightDataSource(&slope);
    // At local x the slope has the height x, so the two can be compared directly. The half step in
    // 5.5 makes the result depend on interpolation between two samples.
    const TVector local = turned.WorldToLocal(PointMake(-5.5f, 100, 3));
    EXPECT_FLOAT_EQ(turned.HeightAt(PointMake(-5.5f, 100, 3)), local.x);
    // Only the size is checked, because the sign depends on which way the turned axes point.
    EXPECT_FLOAT_EQ(std::fabs(local.x), 5.5f);
}

TEST(TerrainRenderer, CLODPrecisionChangeDropsTheHeldTiles) {
    TFunctionHDS source(Constant1280);
    TGLTerrainRenderer renderer;
    renderer.SetHeightDataSource(&source);
    THeightData* tile = renderer.TableTile(16, 32, true);
    renderer.SetCLODPrecision(100);
    EXPECT_EQ(renderer.HeldTileCount(), 1) << "the current value changes nothing";
    renderer.SetCLODPrecision(50);
    EXPECT_EQ(renderer.CLODPrecision(), 50);
    EXPECT_EQ(renderer.HeldTileCount(), 0);
    EXPECT_EQ(tile->UseCount(), 0);
    EXPECT_FALSE(tile->OnDestroy);
    // Refused values must throw before anything is stored, so the last valid precision and the
    // default triangle limit remain.
    EXPECT_THROW(renderer.SetCLODPrecision(0), Exception);
    EXPECT_EQ(renderer.CLODPrecision(), 50);
    EXPECT_THROW(renderer.SetMaxCLODTriangles(-1), Exception);
    EXPECT_EQ(renderer.MaxCLODTriangles(), 65536);
}

TEST(TerrainRenderer, ChangingTheSourceReleasesAndClearsTheOldOne) {
    // The sources are declared before the renderer and so outlive it.
    TFunctionHDS first(Constant1280), second(Constant1280);
    TGLTerrainRenderer renderer;
    renderer.SetHeightDataSource(&first);
    renderer.TableTile(0, 0, true);
    renderer.TableTile(16, 0, true);
    ASSERT_EQ(first.TileCount(), 2);

    renderer.SetHeightDataSource(&second);
    EXPECT_EQ(renderer.HeldTileCount(), 0);
    EXPECT_EQ(first.TileCount(), 0) << "cleared";
    EXPECT_EQ(renderer.HeightDataSource(), &second);

    // Another user keeps the second source from clearing: the error comes out
    // of the setter, the renderer's own tiles are given back, the source stays.
    THeightData* held = renderer.TableTile(0, 0, true);
    THeightData* other = second.Request(64, 64, 17, THeightSampleType::Int16);
    // Request alone does not count as a use. This explicit one is what makes the source refuse to
    // clear, and the single Release below is enough to undo it.
    other->AddUse();
    try {
        renderer.SetHeightDataSource(&first);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "ERR: HeightData still in use");
    }
    // The renderer lets go of its tiles before the source is cleared, so they stay released even
    // though the clearing fails.
    EXPECT_EQ(held->UseCount(), 0);
    EXPECT_EQ(renderer.HeightDataSource(), &second);
    other->Release();
    renderer.SetHeightDataSource(nullptr);
    EXPECT_EQ(second.TileCount(), 0);
}

// The source's destruction must reach the renderer, which would otherwise keep dangling pointers
// to the source and its tiles. Afterwards it behaves as if no source had been set.
TEST(TerrainRenderer, SourceDestroyedFirstIsForgotten) {
    TGLTerrainRenderer renderer;
    {
        TFunctionHDS source(Constant1280);
        renderer.SetHeightDataSource(&source);
        renderer.TableTile(0, 0, true);
    }
    EXPECT_EQ(renderer.HeightDataSource(), nullptr);
    EXPECT_EQ(renderer.HeldTileCount(), 0);
    EXPECT_EQ(renderer.HeightAt(PointMake(1, 1, 1)), 0);
}

TEST(TerrainRenderer, RendererDestroyedFirstLeavesNoHookBehind) {
    TFunctionHDS source(Constant1280);
    THeightData* tile = nullptr;
    {
        TGLTerrainRenderer renderer;
        renderer.SetHeightDataSource(&source);
        tile = renderer.TableTile(0, 0, true);
    }
    // The tile is inspected before the trimming, which destroys it. A hook still set at that point
    // would call into a renderer that no longer exists.
    EXPECT_EQ(tile->UseCount(), 0);
    EXPECT_FALSE(tile->OnDestroy);
    source.SetMaxPoolSize(0);
    source.TrimCache();
    EXPECT_EQ(source.TileCount(), 0);
}

TEST(TerrainRenderer, RayIntersectMeetsFlatGround) {
    TGLTerrainRenderer renderer;
    EXPECT_FALSE(renderer.RayIntersect(PointMake(0, 50, 0), VectorMake(0, -1, 0))) << "no source";

    // Turned as the program turns it: heights along world y; ground at 10.
    TFunctionHDS source(Constant1280);
    renderer.SetUp(0, 0, 1);
    renderer.SetDirection(0, 1, 0);
    renderer.SetHeightDataSource(&source);
    TVector point, normal;
    // The direction has length 2, so the ray need not be normalized. It drops straight down,
    // leaving x and z unchanged.
    ASSERT_TRUE(renderer.RayIntersect(PointMake(3, 250, 7), VectorMake(0, -2, 0), &point, &normal));
    EXPECT_NEAR(point.y, 10, 0.001);
    EXPECT_FLOAT_EQ(point.x, 3);
    EXPECT_FLOAT_EQ(point.z, 7);
    // The normal must lie along world y, facing either way; w is 0 because it is a direction, not
    // a point.
    EXPECT_NEAR(std::fabs(normal.y), 1, 1e-3);
    EXPECT_EQ(normal.w, 0);
    EXPECT_FALSE(renderer.RayIntersect(PointMake(3, 250, 7), VectorMake(0, 1, 0))) << "pointing away";
}

TEST(TerrainRenderer, AViewNoTileGridCanHoldIsAClearError) {
    TGLTerrainRenderer renderer;
    // A coordinate of 1e12 is far outside the range of the 32-bit tile origins.
    EXPECT_THROW(renderer.ComputeFrame(CameraAt(1e12f, 0, 0)), Exception) << "camera beyond the grid";
    // Converting the range to local units divides by the scale, so a zero x scale leaves no finite
    // number of tiles.
    renderer.SetScale(0, 1, 1);
    EXPECT_THROW(renderer.ComputeFrame(CameraAt(0, 0, 0)), Exception) << "infinite range";
}
