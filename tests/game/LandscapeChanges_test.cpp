// Landscapes built on a thread of their own while the frames go on: the
// start-up's gives the scene a waiting start-up gives, a later one replaces
// the shown landscape between two frames, and a cancelled one changes nothing.

#include "GameTestSupport.h"

#include "game/GroundFollowing.h"
#include "landscape/GLRandomHDS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "scene/GLSceneObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The core after its start-up, its landscape built aside when asked; the
// build's end is noted as the window notes it, to be taken over by the test.
struct TAsideGame {
    explicit TAsideGame(bool aside, const LandscapeSettings& landscape = ProgramLandscapeSettings()) {
        TWorkingFolder folder(true);
        TGameServices services;
        services.Cursor = &cursor;
        services.Host = &host;
        services.Landscape = landscape;
        services.BuildsLandscapeAside = aside;
        services.LandscapeBuildEnded = [this] {
            std::lock_guard lock(endLock);
            ++ends;
            endSaid.notify_all();
        };
        game = std::make_unique<TVeldtrunnerGame>(services);
        game->FormCreate();
    }

    // Waits for the build under way to end and takes it over, as the window does between two frames.
    TLandscapeBuildOutcome FinishBuild() {
        {
            std::unique_lock lock(endLock);
            const int before = taken;
            EXPECT_TRUE(endSaid.wait_for(lock, std::chrono::minutes(5), [&] { return ends > before; }))
                << "the build did not end";
            taken = ends;
        }
        std::optional<TLandscapeBuildOutcome> outcome = game->FinishLandscapeBuild();
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(TLandscapeBuildOutcome{});
    }

    std::vector<TVector> CopyPositions() const {
        std::vector<TVector> positions;
        const TGLDummyCube& parent = game->dcMushroom();
        for (int i = 0; i < parent.Count(); ++i)
            if (const auto* copy = dynamic_cast<const TGLProxyObject*>(&parent.Children(i)))
                positions.push_back(copy->WorldPosition());
        return positions;
    }

    TFakeCursor cursor;
    TRecordingHost host;
    std::unique_ptr<TVeldtrunnerGame> game;
    std::mutex endLock;
    std::condition_variable endSaid;
    int ends = 0, taken = 0;
};

LandscapeSettings SmallLandscape(int32_t seed, bool landCover = false) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 6;
    settings.Seed = seed;
    settings.LandCover = landCover;
    return settings;
}

}  // namespace

// Built aside, the start-up's landscape and the scenery on it come out as
// when the start-up waits: the build draws from the program's generator and
// the scattering reads on from where it ended, only later.
TEST(LandscapeChangesTest, TheStartupsLandscapeBuiltAsideGivesTheSceneOfAWaitingStartup) {
    TAsideGame waiting(false);
    ASSERT_FALSE(waiting.game->StartupError()) << *waiting.game->StartupError();
    waiting.game->FormActivate();

    TAsideGame aside(true);
    ASSERT_FALSE(aside.game->StartupError()) << *aside.game->StartupError();
    EXPECT_TRUE(aside.game->LandscapeBuilding());
    EXPECT_EQ(aside.game->Landscape(), nullptr) << "nothing is shown before the build ends";
    // The first activation paints the empty scene and waits for the landscape.
    aside.game->FormActivate();
    EXPECT_EQ(aside.host.repaintsNow, 1);
    EXPECT_TRUE(aside.game->AwaitingLandscape());
    EXPECT_TRUE(aside.game->FirstActivation());
    EXPECT_TRUE(aside.CopyPositions().empty());

    const TLandscapeBuildOutcome outcome = aside.FinishBuild();
    ASSERT_TRUE(outcome.Shown) << outcome.Error;
    EXPECT_FALSE(aside.game->AwaitingLandscape());
    EXPECT_FALSE(aside.game->FirstActivation());
    EXPECT_FALSE(aside.game->LandscapeBuilding());
    ASSERT_NE(aside.game->Landscape(), nullptr);
    EXPECT_EQ(aside.game->Landscape()->Maps().HeightMap, waiting.game->Landscape()->Maps().HeightMap);
    EXPECT_EQ(aside.CopyPositions(), waiting.CopyPositions());
    EXPECT_EQ(aside.CopyPositions().size(), 15u);
}

// A later build replaces the landscape: the new maps are shown, the scenery
// is scattered anew on them (no copy left over), the anchor stands on the
// new ground at once; the same settings give the same scene again.
TEST(LandscapeChangesTest, ANewLandscapeReplacesTheShownOneWithTheSceneryAndTheCharacterOnIt) {
    TAsideGame test(false, SmallLandscape(1));
    test.game->FormActivate();
    const tGLFractalHDS* shown = test.game->Landscape();
    const std::vector<TVector> before = test.CopyPositions();

    struct Case {
        LandscapeSettings settings;
        int mapSize;
    };
    const Case cases[] = {{SmallLandscape(77), 64}, {SmallLandscape(78, true), 64}, {ProgramLandscapeSettings(), 128}};
    std::vector<std::vector<TVector>> scenes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.Seed);
        test.game->StartLandscapeBuild(c.settings);
        EXPECT_TRUE(test.game->LandscapeBuilding());
        EXPECT_EQ(test.game->Landscape(), shown) << "the old landscape stays until the build ends";
        const TLandscapeBuildOutcome outcome = test.FinishBuild();
        ASSERT_TRUE(outcome.Shown) << outcome.Error;
        ASSERT_EQ(test.game->Landscape(), shown) << "the same source shows the new maps";
        EXPECT_EQ(shown->Settings().Seed, c.settings.Seed);
        EXPECT_EQ(shown->Settings().LandCover, c.settings.LandCover);
        EXPECT_EQ(shown->MapSize(), c.mapSize);
        const std::vector<TVector> copies = test.CopyPositions();
        EXPECT_EQ(copies.size(), 15u);
        EXPECT_NE(copies, before);
        scenes.push_back(copies);
        const TGLDummyCube& anchor = test.game->DummyCube2();
        EXPECT_NEAR(anchor.Position().y, test.game->GroundHeightAtAnchor() + kAnchorLift, 1e-4);
    }
    // The first settings once more: the first scene again.
    test.game->StartLandscapeBuild(cases[0].settings);
    ASSERT_TRUE(test.FinishBuild().Shown);
    EXPECT_EQ(test.CopyPositions(), scenes[0]);
}

// Cancelled, a build leaves the landscape, the scenery and the anchor as they
// were; its end is never taken over. A build started over one under way replaces it.
TEST(LandscapeChangesTest, ACancelledBuildLeavesTheSceneAsItWas) {
    TAsideGame test(false, SmallLandscape(5));
    test.game->FormActivate();
    const std::vector<TVector> copies = test.CopyPositions();
    const tLandscapeMaps& maps = test.game->Landscape()->Maps();
    const tMapOfSingle heights = maps.HeightMap;

    LandscapeSettings large = ProgramLandscapeSettings();
    large.Depth = 10;
    large.LandCover = true;
    test.game->StartLandscapeBuild(large);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    test.game->CancelLandscapeBuild();
    EXPECT_FALSE(test.game->LandscapeBuilding());
    EXPECT_FALSE(test.game->LandscapeBuildStatus().has_value());
    EXPECT_FALSE(test.game->FinishLandscapeBuild().has_value());
    EXPECT_EQ(test.game->Landscape()->Settings().Seed, 5);
    EXPECT_EQ(test.game->Landscape()->Maps().HeightMap, heights);
    EXPECT_EQ(test.CopyPositions(), copies);
    EXPECT_EQ(test.ends, 0);

    // A build over one under way: only the second ends.
    test.game->StartLandscapeBuild(large);
    test.game->StartLandscapeBuild(SmallLandscape(9));
    ASSERT_TRUE(test.FinishBuild().Shown);
    EXPECT_EQ(test.game->Landscape()->Settings().Seed, 9);
    EXPECT_EQ(test.ends, 1);
}

// A build that fails says why and leaves the scene as it was; the start-up's
// own stops the start-up there, as when the start-up waits for it, and the
// scenery waiting for it is scattered on the empty scene.
TEST(LandscapeChangesTest, ABuildThatFailsSaysWhyAndLeavesTheScene) {
    LandscapeSettings flooded = SmallLandscape(3);
    flooded.SeaLevel = 300;  // beyond the 16-bit tile range

    TAsideGame test(false, SmallLandscape(3));
    test.game->FormActivate();
    const std::vector<TVector> copies = test.CopyPositions();
    test.game->StartLandscapeBuild(flooded);
    TLandscapeBuildOutcome outcome = test.FinishBuild();
    EXPECT_FALSE(outcome.Shown);
    EXPECT_NE(outcome.Error.find("tile range"), std::string::npos) << outcome.Error;
    EXPECT_EQ(test.game->Landscape()->Settings().SeaLevel, SmallLandscape(3).SeaLevel);
    EXPECT_EQ(test.CopyPositions(), copies);
    EXPECT_FALSE(test.game->StartupError());

    TAsideGame startup(true, flooded);
    startup.game->FormActivate();
    outcome = startup.FinishBuild();
    EXPECT_FALSE(outcome.Shown);
    ASSERT_TRUE(startup.game->StartupError());
    EXPECT_EQ(*startup.game->StartupError(), outcome.Error);
    EXPECT_EQ(startup.game->Landscape(), nullptr);
    EXPECT_FALSE(startup.game->AwaitingLandscape());
    EXPECT_FALSE(startup.game->FirstActivation());
    EXPECT_FALSE(startup.game->GLCadencer1().Enabled());
}
