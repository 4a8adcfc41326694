// The mushroom model and its copies, scattered over the ground at the window's
// first activation (run under xvfb-run: the activation paints the view).

#include "AppTestSupport.h"

#include "app/RunReport.h"
#include "base/Random.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "terrain/GLTerrainRenderer.h"

#include <gtest/gtest.h>
#include <QTest>

#include <cmath>

namespace {

// The report's mushrooms after the first activation of a fresh window with ground.
nlohmann::json ScatterOnce(TTestWindow& test) {
    test.window->GLCadencer1->SetEnabled(false);
    FirstActivation = false;  // the activation is driven by hand below
    test.window->show();
    if (!QTest::qWaitForWindowExposed(test.window.get())) return nullptr;
    FirstActivation = true;
    test.window->FormActivate(test.window.get());
    return BuildRunReport(*test.window, 0)["mushrooms"];
}

}  // namespace

TEST(MushroomsTest, TheModelIsLoadedAtStartUp) {
    TTestWindow test(true);
    ASSERT_FALSE(test.window->StartupError().has_value()) << *test.window->StartupError();
    const TGLFreeForm& mushroom = *test.window->ffMushroom;
    EXPECT_EQ(mushroom.NormalsOrientation(), mnoInvert);
    EXPECT_EQ(mushroom.MeshObjects().Count(), 1);
    EXPECT_EQ(mushroom.Scale(), VectorMake(0.02f, 0.025f, 0.028f));
    EXPECT_EQ(mushroom.Parent(), test.window->dcMushroom);
}

TEST(MushroomsTest, FifteenCopiesStandOnTheGroundTheSameOnEveryRun) {
    SetRandSeed(0);  // as a fresh program starts
    TTestWindow first(true);
    ASSERT_FALSE(first.window->StartupError().has_value()) << *first.window->StartupError();
    const nlohmann::json mushrooms = ScatterOnce(first);
    ASSERT_EQ(mushrooms.size(), 15u) << mushrooms.dump();

    TfVeldtrunner& window = *first.window;
    const TVector master = window.ffMushroom->Scale();
    for (const nlohmann::json& copy : mushrooms) {
        const float x = copy["position"][0], y = copy["position"][1], z = copy["position"][2];
        EXPECT_EQ(x, std::trunc(x));
        EXPECT_EQ(z, std::trunc(z));
        EXPECT_GE(x, -100);
        EXPECT_LE(x, 99);
        EXPECT_GE(z, -100);
        EXPECT_LE(z, 99);
        const float ground = window.GLTerrainRenderer1->HeightAt(VectorMake(x, 1, z, 0));
        EXPECT_NEAR(y, ground + 1.1f, 1e-4f);
        const float s = copy["scale"][0].get<float>() / master.x;
        EXPECT_GE(s, 1);
        EXPECT_LT(s, 2);
        EXPECT_NEAR(copy["scale"][1].get<float>(), master.y * s, 1e-6f);
        EXPECT_NEAR(copy["scale"][2].get<float>(), master.z * s, 1e-6f);
        const float roll = copy["roll"];
        EXPECT_EQ(roll, std::trunc(roll));
        EXPECT_GE(roll, 0);
        EXPECT_LT(roll, 360);
    }

    // A later activation adds none.
    const int children = window.dcMushroom->Count();
    window.FormActivate(&window);
    EXPECT_EQ(window.dcMushroom->Count(), children);

    // The same landscape gives the same copies.
    SetRandSeed(0);
    TTestWindow second(true);
    EXPECT_EQ(ScatterOnce(second), mushrooms);
}
