// Start-up with the landscape, and the anchor and third-person camera kept
// on and above the ground every frame.

#include "GameTestSupport.h"

#include "../terrain/TerrainFixtures.h"
#include "game/GroundFollowing.h"
#include "scene/GLWorld.h"

#include "landscape/GLRandomHDS.h"
#include "scene/GLCadencer.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr float kTolerance = 1e-4f;

// One core with the built landscape for all tests here (the build takes a while).
class GroundFollowingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_ = new TTestGame(true); }
    static void TearDownTestSuite() {
        delete test_;
        test_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(game().StartupError() == std::nullopt) << *game().StartupError();
        game().DummyCube2().SetPosition(0, 1, 0);
        game().DummyCube2().SetDirection(0, 0, 1);
        game().DummyCube2().SetUp(0, 1, 0);
        game().camThirdPerson().SetPosition(0, 2, -10);
    }

    static TVeldtrunnerGame& game() { return *test_->game; }

    // Replaces the landscape's heights (in height units) by ground(x, y) of
    // the terrain's local grid position, which repeats with the map.
    static void ShapeGround(const std::function<float(int x, int y)>& ground) {
        tGLFractalHDS& land = *game().Landscape();
        const int size = land.MapSize();
        tLandscapeMaps maps = land.Maps();
        for (int x = 0; x <= size; ++x)
            for (int y = 0; y <= size; ++y) maps.HeightMap[x][y] = ground(x % size, y % size) * 128;
        land.SetMaps(std::move(maps));
    }

    // The terrain's grid cell under a world point, wrapped into the map.
    static void GridCellUnder(const TVector& worldPoint, int& x, int& y) {
        const TVector local = game().GLTerrainRenderer1().WorldToLocal(worldPoint);
        const int size = game().Landscape()->MapSize();
        x = ((static_cast<int>(std::lround(local.x)) % size) + size) % size;
        y = ((static_cast<int>(std::lround(local.y)) % size) + size) % size;
    }

    static TTestGame* test_;
};

TTestGame* GroundFollowingTest::test_ = nullptr;

}  // namespace

TEST_F(GroundFollowingTest, StartupBuildsTheLandscapeUnderTheTerrain) {
    TVeldtrunnerGame& w = game();
    tGLFractalHDS& land = *w.Landscape();
    EXPECT_EQ(w.GLTerrainRenderer1().Parent(), &w.dcTerrain());
    EXPECT_EQ(w.dcTerrain().IndexOfChild(&w.GLTerrainRenderer1()), 0);
    EXPECT_EQ(w.GLTerrainRenderer1().HeightDataSource(), &land);
    EXPECT_EQ(w.GLTerrainRenderer1().Up(), VectorMake(0, 0, 1));
    EXPECT_EQ(w.GLTerrainRenderer1().Direction(), VectorMake(0, 1, 0));
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1().QualityDistance(), 100);
    EXPECT_EQ(w.GLTerrainRenderer1().TileSize(), 32);
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1().TilesPerTexture(), 4);

    const LandscapeSettings& settings = land.Settings();
    EXPECT_EQ(land.Name(), "RandomLandscape1");
    EXPECT_EQ(settings.Depth, 7);
    EXPECT_EQ(land.MapSize(), 128);
    EXPECT_EQ(settings.Amplitude, 30);
    EXPECT_FLOAT_EQ(settings.SeaLevel, -15);
    EXPECT_EQ(settings.MaterialName, "Sorn");
    EXPECT_EQ(settings.TextureScale, 4);
    EXPECT_FALSE(settings.LandCover);
    EXPECT_TRUE(settings.Sea);
    EXPECT_TRUE(settings.Cyclic);
    EXPECT_TRUE(settings.Shadows);
    EXPECT_TRUE(settings.Lighting);
    EXPECT_TRUE(settings.KeepNormals);
    EXPECT_EQ(settings.LightDirection, VectorMake(1, 0.5f, 1, 0));
    EXPECT_LT(land.Maps().MinHeight, land.Maps().MaxHeight);

    TGLLibMaterial* sorn = w.GLMaterialLibrary1().LibMaterialByName("Sorn");
    ASSERT_NE(sorn, nullptr);
    EXPECT_EQ(sorn->Material().FrontProperties().Emission(), ColorMake(1, 1, 1, 1));
    EXPECT_TRUE(w.GLCadencer1().Enabled());
}

TEST_F(GroundFollowingTest, OnFlatGroundTheAnchorStandsOneAboveAndTheCameraTwo) {
    for (float g : {0.0f, 2.5f, -7.25f}) {
        ShapeGround([g](int, int) { return g; });
        test_->HandleKeys(0.01);
        EXPECT_NEAR(game().DummyCube2().Position().y, g + 1, kTolerance) << "ground " << g;
        EXPECT_NEAR(game().camThirdPerson().WorldPosition().y, g + 2, kTolerance) << "ground " << g;
    }
}

TEST_F(GroundFollowingTest, RisingGroundUnderTheCameraLiftsItTwoAboveThatGround) {
    const float g = 1.5f;
    test_->HandleKeys(0.01);
    int cx = 0, cy = 0;
    GridCellUnder(game().camThirdPerson().WorldPosition(), cx, cy);
    // A plateau 3 higher around the camera's cell; the anchor, 10 away, stays on the plain.
    ShapeGround([&](int x, int y) { return std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3 ? g + 3 : g; });
    test_->HandleKeys(0.01);
    EXPECT_NEAR(game().DummyCube2().Position().y, g + 1, kTolerance);
    EXPECT_NEAR(game().camThirdPerson().WorldPosition().y, g + 5, kTolerance);
    // The camera keeps its place behind the anchor.
    EXPECT_NEAR(game().camThirdPerson().WorldPosition().z, -10, kTolerance);
}

TEST_F(GroundFollowingTest, WalkingUpASlopeKeepsTheAnchorOnTheGround) {
    int ax = 0, ay = 0;
    GridCellUnder(game().DummyCube2().WorldPosition(), ax, ay);
    // Ground rising by 0.25 per cell in every direction from the anchor's start (within 20 cells).
    ShapeGround([&](int x, int y) {
        const int d = std::max(std::abs(x - ax), std::abs(y - ay));
        return 0.25f * std::min(d, 20);
    });
    TTestGame& test = *test_;
    test.Press(VK_UP);
    for (int i = 0; i < 10; ++i) test_->HandleKeys(0.1);  // 6 units forward
    test.Release(VK_UP);
    test_->HandleKeys(0);
    EXPECT_NEAR(game().DummyCube2().Position().z, 6, kTolerance);
    EXPECT_NEAR(game().DummyCube2().Position().y, 0.25f * 6 + 1, kTolerance);
}

TEST_F(GroundFollowingTest, TheGroundRepeatsWithTheMapSoWalkingAlwaysFindsGround) {
    ShapeGround([](int x, int y) { return 0.1f * static_cast<float>((x * 7 + y * 3) % 11); });
    const float period = static_cast<float>(game().Landscape()->MapSize());
    float heights[3];
    for (int k = 0; k < 3; ++k) {
        game().DummyCube2().SetPosition(3.5f + k * period, 1, -2.25f - 4 * k * period);
        test_->HandleKeys(0);
        heights[k] = game().DummyCube2().Position().y;
    }
    EXPECT_FLOAT_EQ(heights[1], heights[0]);
    EXPECT_FLOAT_EQ(heights[2], heights[0]);
}

TEST(StartupFailureTest, AMissingGroundTextureStopsTheStartUpWithTheFrameClockOff) {
    TTestGame test(false);
    TVeldtrunnerGame& w = *test.game;
    ASSERT_TRUE(w.StartupError().has_value());
    EXPECT_NE(w.StartupError()->find("nature073-Terre+Herbe.jpg"), std::string::npos) << *w.StartupError();
    // The sequence stopped at the material: no landscape, no later steps.
    EXPECT_EQ(w.Landscape(), nullptr);
    EXPECT_EQ(w.GLTerrainRenderer1().HeightDataSource(), nullptr);
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1().QualityDistance(), 30);
    EXPECT_FLOAT_EQ(w.camThirdPerson().DepthOfView(), 200);
    EXPECT_FALSE(w.GLCadencer1().Enabled());
    EXPECT_FALSE(test.host.viewpoint.has_value()) << "the initial view comes after the landscape";
}

// The terrain's parent moved and scaled (vertically more than across): the
// anchor still stands 1 above the ground right under it and the camera keeps
// its clearances, all measured in the terrain parent's frame, where the anchor stands.
TEST(GroundFollowingFramesTest, AMovedAndScaledTerrainParentKeepsTheAnchorOnTheGroundUnderIt) {
    // The ground falls by 0.5 per unit along the parent's z (the terrain's own y axis).
    TFunctionHDS ground([](int32_t, int32_t y) { return static_cast<int16_t>(-64 * y); });
    TGLWorld world;
    auto* dcTerrain = world.Objects().AddNewChild<TGLDummyCube>();
    dcTerrain->SetPosition(7, 3, -5);
    dcTerrain->SetScale(2, 3, 2);
    auto* terrain = dcTerrain->AddNewChild<TGLTerrainRenderer>();
    terrain->SetUp(0, 0, 1);
    terrain->SetDirection(0, 1, 0);
    terrain->SetTileSize(16);
    terrain->SetHeightDataSource(&ground);
    auto* anchor = dcTerrain->AddNewChild<TGLDummyCube>();
    anchor->SetPosition(4, 0, 6);
    anchor->SetDirection(0, 0, 1);
    auto* cameraParent = anchor->AddNewChild<TGLDummyCube>();
    auto* camera = cameraParent->AddNewChild<TGLCamera>();
    camera->SetPosition(0, 2, -10);

    FollowGround(*anchor, *camera, *terrain, *dcTerrain);

    // Under the anchor (z = 6) the ground lies at -3: the anchor stands at -2.
    EXPECT_NEAR(anchor->Position().y, -2, kTolerance);
    EXPECT_NEAR(anchor->WorldPosition().y, 3 + 3 * -2, kTolerance);
    EXPECT_NEAR(GroundHeightUnder(*anchor, *terrain, *dcTerrain), -3, kTolerance);
    // Under the camera (z = -4) the ground rises to 2: the camera keeps 2 above
    // it, higher than 1 above the anchor, and stays behind the anchor.
    const TVector cameraInParent = dcTerrain->WorldToLocal(camera->WorldPosition());
    EXPECT_NEAR(cameraInParent.y, 4, kTolerance);
    EXPECT_NEAR(cameraInParent.x, 4, kTolerance);
    EXPECT_NEAR(cameraInParent.z, -4, kTolerance);

    // The camera in front of the anchor, over lower ground: 1 above the anchor wins.
    anchor->SetPosition(4, 0, -1);
    camera->SetPosition(0, 0, 2);
    FollowGround(*anchor, *camera, *terrain, *dcTerrain);
    EXPECT_NEAR(anchor->Position().y, 1.5f, kTolerance);
    EXPECT_NEAR(dcTerrain->WorldToLocal(camera->WorldPosition()).y, 2.5f, kTolerance);
}
