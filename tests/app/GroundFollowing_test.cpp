// Start-up with the landscape, and the anchor and third-person camera kept
// on and above the ground every frame.

#include "AppTestSupport.h"

#include "app/GLViewer.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

constexpr float kTolerance = 1e-4f;

// One window with the built landscape for all tests here (the build takes a while).
class GroundFollowingTest : public ::testing::Test {
protected:
    // The window is shared, so whatever a test changes on it stays for the next one. SetUp resets
    // the anchor and camera but not the heights; a test that depends on the ground's shape calls
    // ShapeGround itself.
    static void SetUpTestSuite() { test_ = new TTestWindow(true); }
    static void TearDownTestSuite() {
        delete test_;
        test_ = nullptr;
    }

    void SetUp() override {
        // The message is streamed only when the assertion fails, so the empty optional is not
        // dereferenced after a good start-up.
        ASSERT_TRUE(window().StartupError() == std::nullopt) << *window().StartupError();
        window().DummyCube2->SetPosition(0, 1, 0);
        window().DummyCube2->SetDirection(0, 0, 1);
        window().DummyCube2->SetUp(0, 1, 0);
        window().camThirdPerson->SetPosition(0, 2, -10);
    }

    static TfVeldtrunner& window() { return *test_->window; }

    // Replaces the landscape's heights (in height units) by ground(x, y) of
    // the terrain's local grid position, which repeats with the map.
    static void ShapeGround(const std::function<float(int x, int y)>& ground) {
        // The map has MapSize() + 1 points along each side. The loops include the last one and
        // wrap its index, so row 128 gets the heights of row 0 and the edges meet without a step.
        // Heights are stored as 128 per height unit: 2.5 becomes 320.
        tGLFractalHDS& land = *window().Landscape;
        const int size = land.MapSize();
        for (int x = 0; x <= size; ++x)
            for (int y = 0; y <= size; ++y) land.HeightMap[x][y] = ground(x % size, y % size) * 128;
        // The heights were written straight into the map, so the source has to be told that they
        // changed.
        land.MarkAllDirty();
    }

    // The terrain's grid cell under a world point, wrapped into the map.
    static void GridCellUnder(const TVector& worldPoint, int& x, int& y) {
        const TVector local = window().GLTerrainRenderer1->WorldToLocal(worldPoint);
        const int size = window().Landscape->MapSize();
        // The remainder of a negative number is negative in C++, hence the added size and second
        // remainder: with 128 cells, -3 stays -3, becomes 125 and remains 125, while 128 becomes
        // 0.
        x = ((static_cast<int>(std::lround(local.x)) % size) + size) % size;
        y = ((static_cast<int>(std::lround(local.y)) % size) + size) % size;
    }

    static TTestWindow* test_;
};

TTestWindow* GroundFollowingTest::test_ = nullptr;

}  // namespace

TEST_F(GroundFollowingTest, StartupBuildsTheLandscapeUnderTheTerrain) {
    TfVeldtrunner& w = window();
    tGLFractalHDS& land = *w.Landscape;
    EXPECT_EQ(w.GLTerrainRenderer1->Parent(), w.dcTerrain);
    EXPECT_EQ(w.dcTerrain->IndexOfChild(w.GLTerrainRenderer1), 0);
    EXPECT_EQ(w.GLTerrainRenderer1->HeightDataSource(), &land);
    // This orientation lays the terrain's local x and y, the grid axes used by GridCellUnder, in
    // the ground plane and points its heights along the world's y.
    EXPECT_EQ(w.GLTerrainRenderer1->Up(), VectorMake(0, 0, 1));
    EXPECT_EQ(w.GLTerrainRenderer1->Direction(), VectorMake(0, 1, 0));
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1->QualityDistance(), 100);
    EXPECT_EQ(w.GLTerrainRenderer1->TileSize(), 32);
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1->TilesPerTexture(), 4);

    EXPECT_EQ(land.Depth(), 7);
    EXPECT_EQ(land.MapSize(), 128);
    EXPECT_EQ(land.Amplitude(), 30);
    EXPECT_FLOAT_EQ(land.SeaLevel(), -15);
    EXPECT_EQ(land.MaterialName(), "Sorn");
    EXPECT_EQ(land.TextureScale(), 4);
    EXPECT_FALSE(land.LandCover());
    EXPECT_TRUE(land.Sea());
    EXPECT_TRUE(land.Cyclic());
    EXPECT_TRUE(land.Shadows());
    EXPECT_TRUE(land.Lighting());
    EXPECT_TRUE(land.KeepNormals());
    EXPECT_EQ(land.LightDirection(), VectorMake(1, 0.5f, 1, 0));
    EXPECT_LT(land.MinHeight, land.MaxHeight);

    TGLLibMaterial* sorn = w.GLMaterialLibrary1->LibMaterialByName("Sorn");
    ASSERT_NE(sorn, nullptr);
    EXPECT_EQ(sorn->Material().FrontProperties().Emission(), ColorMake(1, 1, 1, 1));
    EXPECT_TRUE(w.FrameClockRunning());
}

// Both heights are measured from the ground. SetUp places the camera at y 2, yet it must end at g
// + 2 and not 2 above the anchor, which would be g + 3. The negative ground of -7.25 shows that
// both are also lowered: the anchor to -6.25, the camera to -5.25.
TEST_F(GroundFollowingTest, OnFlatGroundTheAnchorStandsOneAboveAndTheCameraTwo) {
    for (float g : {0.0f, 2.5f, -7.25f}) {
        ShapeGround([g](int, int) { return g; });
        window().HandleKeys(0.01);
        EXPECT_NEAR(window().DummyCube2->Position().y, g + 1, kTolerance) << "ground " << g;
        EXPECT_NEAR(window().camThirdPerson->WorldPosition().y, g + 2, kTolerance) << "ground " << g;
    }
}

TEST_F(GroundFollowingTest, RisingGroundUnderTheCameraLiftsItTwoAboveThatGround) {
    const float g = 1.5f;
    // Lets the window settle the camera before its cell is read, so that the plateau is built
    // around the place where it really stands.
    window().HandleKeys(0.01);
    int cx = 0, cy = 0;
    GridCellUnder(window().camThirdPerson->WorldPosition(), cx, cy);
    // A plateau 3 higher around the camera's cell; the anchor, 10 away, stays on the plain.
    ShapeGround([&](int x, int y) { return std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3 ? g + 3 : g; });
    window().HandleKeys(0.01);
    EXPECT_NEAR(window().DummyCube2->Position().y, g + 1, kTolerance);
    // The plateau lies at 1.5 + 3 = 4.5 and the camera 2 above it at 6.5, which is g + 5, while
    // the anchor stays at 2.5.
    EXPECT_NEAR(window().camThirdPerson->WorldPosition().y, g + 5, kTolerance);
    // The camera keeps its place behind the anchor.
    EXPECT_NEAR(window().camThirdPerson->WorldPosition().z, -10, kTolerance);
}

TEST_F(GroundFollowingTest, WalkingUpASlopeKeepsTheAnchorOnTheGround) {
    int ax = 0, ay = 0;
    GridCellUnder(window().DummyCube2->WorldPosition(), ax, ay);
    // Ground rising by 0.25 per cell in every direction from the anchor's start (within 20 cells).
    ShapeGround([&](int x, int y) {
        // The larger of the two grid distances makes the slope the same along either axis and in
        // both directions, so the test needn't know which way the terrain's axes run in the world.
        const int d = std::max(std::abs(x - ax), std::abs(y - ay));
        return 0.25f * std::min(d, 20);
    });
    TTestWindow& test = *test_;
    test.Press(VK_UP);
    for (int i = 0; i < 10; ++i) window().HandleKeys(0.1);  // 6 units forward
    test.Release(VK_UP);
    // A frame of zero seconds adds no walking but still sets the anchor on the ground at the place
    // where it stopped.
    window().HandleKeys(0);
    EXPECT_NEAR(window().DummyCube2->Position().z, 6, kTolerance);
    EXPECT_NEAR(window().DummyCube2->Position().y, 0.25f * 6 + 1, kTolerance);
}

TEST_F(GroundFollowingTest, TheGroundRepeatsWithTheMapSoWalkingAlwaysFindsGround) {
    // The pattern does not itself repeat every 128 cells: 128 * 7 leaves 5 when divided by 11.
    // Equal heights below can therefore come only from the map's wrapping.
    ShapeGround([](int x, int y) { return 0.1f * static_cast<float>((x * 7 + y * 3) % 11); });
    const float period = static_cast<float>(window().Landscape->MapSize());
    float heights[3];
    for (int k = 0; k < 3; ++k) {
        // Shifts x by one map and z by four maps per step, both whole periods. The fractional
        // start puts the anchor between grid points, so the height there is compared as well.
        window().DummyCube2->SetPosition(3.5f + k * period, 1, -2.25f - 4 * k * period);
        window().HandleKeys(0);
        heights[k] = window().DummyCube2->Position().y;
    }
    EXPECT_FLOAT_EQ(heights[1], heights[0]);
    EXPECT_FLOAT_EQ(heights[2], heights[0]);
}

TEST(StartupFailureTest, AMissingGroundTextureIsShownAndTheWindowOpensWithTheFrameClockOff) {
    TTestWindow test(false);
    TfVeldtrunner& w = *test.window;
    ASSERT_EQ(test.errors.messages.size(), 1u);
    EXPECT_NE(test.errors.messages[0].find("nature073-Terre+Herbe.jpg"), std::string::npos) << test.errors.messages[0];
    EXPECT_EQ(w.StartupError(), test.errors.messages[0]);
    // The sequence stopped at the material: no landscape, no later steps.
    EXPECT_EQ(w.Landscape, nullptr);
    EXPECT_EQ(w.GLTerrainRenderer1->HeightDataSource(), nullptr);
    // Still the value from before the landscape steps; a completed start-up leaves 100 here.
    EXPECT_FLOAT_EQ(w.GLTerrainRenderer1->QualityDistance(), 30);
    EXPECT_FLOAT_EQ(w.camThirdPerson->DepthOfView(), 200);
    EXPECT_FALSE(w.FrameClockRunning());
    EXPECT_TRUE(w.Timer1->isActive());

    w.show();
    EXPECT_TRUE(w.isVisible());
}
