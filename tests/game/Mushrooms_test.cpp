// The mushroom model and its copies, scattered over the ground at the first activation.

#include "GameTestSupport.h"

#include "base/Random.h"
#include "models/GLVectorFileObjects.h"
#include "terrain/GLTerrainRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The defaulted comparison is exact for every float, so two runs match only if their copies agree
// in value and in order.
struct TCopy {
    TVector position, scale;
    float roll;
    bool operator==(const TCopy&) const = default;
};

// The copies of the mushroom model after the first activation of the core.
std::vector<TCopy> ScatterOnce(TTestGame& test) {
    test.game->FormActivate();
    std::vector<TCopy> copies;
    const TGLDummyCube& parent = test.game->dcMushroom();
    for (int i = 0; i < parent.Count(); ++i) {
        // The mushroom model hangs under the same parent but is no proxy, so the cast leaves it
        // out and only the copies are collected.
        if (const auto* copy = dynamic_cast<const TGLProxyObject*>(&parent.Children(i)))
            copies.push_back({copy->WorldPosition(), copy->Scale(), copy->RollAngle()});
    }
    return copies;
}

}  // namespace

TEST(MushroomsTest, TheModelIsLoadedAtStartUp) {
    TTestGame test(true);
    ASSERT_FALSE(test.game->StartupError().has_value()) << *test.game->StartupError();
    const TGLFreeForm& mushroom = test.game->ffMushroom();
    EXPECT_EQ(mushroom.NormalsOrientation(), mnoInvert);
    EXPECT_EQ(mushroom.MeshObjects().Count(), 1);
    // The three axes differ, which is why the copies are later compared with the master axis by
    // axis.
    EXPECT_EQ(mushroom.Scale(), VectorMake(0.02f, 0.025f, 0.028f));
    EXPECT_EQ(mushroom.Parent(), &test.game->dcMushroom());
}

TEST(MushroomsTest, FifteenCopiesStandOnTheGroundTheSameOnEveryRun) {
    TTestGame first(true);
    ASSERT_FALSE(first.game->StartupError().has_value()) << *first.game->StartupError();
    // The first activation paints once before it scatters.
    int copiesWhenPainted = -1;
    // Must be set before the activation inside ScatterOnce. It notes the child count at the moment
    // of the paint: 1 means the model alone, 16 would mean the copies were already there.
    first.host.onRepaintNow = [&] { copiesWhenPainted = first.game->dcMushroom().Count(); };
    const std::vector<TCopy> copies = ScatterOnce(first);
    ASSERT_EQ(copies.size(), 15u);
    EXPECT_EQ(first.host.repaintsNow, 1);
    EXPECT_EQ(copiesWhenPainted, 1) << "only the model itself stood there at the paint";
    EXPECT_FALSE(first.game->FirstActivation());

    TVeldtrunnerGame& game = *first.game;
    const TVector master = game.ffMushroom().Scale();
    for (const TCopy& copy : copies) {
        const float x = copy.position.x, y = copy.position.y, z = copy.position.z;
        // Positions are whole numbers from -100 to 99 on both ground axes.
        EXPECT_EQ(x, std::trunc(x));
        EXPECT_EQ(z, std::trunc(z));
        EXPECT_GE(x, -100);
        EXPECT_LE(x, 99);
        EXPECT_GE(z, -100);
        EXPECT_LE(z, 99);
        const float ground = game.GLTerrainRenderer1().HeightAt(VectorMake(x, 1, z, 0));
        // A copy's origin sits 1.1 above the terrain at its own x and z.
        EXPECT_NEAR(y, ground + 1.1f, 1e-4f);
        // One factor from 1 up to but not including 2 enlarges all three axes. A copy with x scale
        // 0.03 has the factor 0.03 / 0.02 = 1.5, so y must be 0.0375 and z 0.042.
        const float s = copy.scale.x / master.x;
        EXPECT_GE(s, 1);
        EXPECT_LT(s, 2);
        EXPECT_NEAR(copy.scale.y, master.y * s, 1e-6f);
        EXPECT_NEAR(copy.scale.z, master.z * s, 1e-6f);
        EXPECT_EQ(copy.roll, std::trunc(copy.roll));
        EXPECT_GE(copy.roll, 0);
        EXPECT_LT(copy.roll, 360);
    }

    // A later activation adds none and paints nothing.
    const int children = game.dcMushroom().Count();
    // The first activation cleared its flag, so this call must leave both the child count and the
    // paint count as they were.
    game.FormActivate();
    EXPECT_EQ(game.dcMushroom().Count(), children);
    EXPECT_EQ(first.host.repaintsNow, 1);

    // The same landscape gives the same copies.
    TTestGame second(true);
    EXPECT_EQ(ScatterOnce(second), copies);
}
