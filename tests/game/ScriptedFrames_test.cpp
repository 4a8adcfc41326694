// The core's rules frame by frame, as a run with --frame-time and --keys plays
// them: scripted keys, a fixed frame time and the frame clock, no window.

#include "GameTestSupport.h"

#include "animation/GLActor.h"
#include "game/KeyScript.h"
#include "scene/GLCadencer.h"
#include "scene/GLSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

constexpr double kFrameTime = 0.016;
constexpr int kFrames = 60;  // 0.96 s
constexpr float kTolerance = 1e-3f;

struct TScriptCase {
    const char* name;
    const char* keys;
    float right, forward;  // moved, from the start facing +z with its right towards -x
    float turnedDegrees;   // clockwise seen from above
    const char* animation;
    int interval;
    TViewpoint viewpoint;
};

void PrintTo(const TScriptCase& c, std::ostream* out) { *out << c.name << " (" << c.keys << ")"; }

// Each case starts a core of its own on the program's landscape.
class ScriptedFramesTest : public ::testing::TestWithParam<TScriptCase> {};

}  // namespace

TEST_P(ScriptedFramesTest, KeysHeldForFramesMoveTurnAndAnimateTheCharacter) {
    const TScriptCase& c = GetParam();
    TScriptedKeyboard keys(TKeyScript::Parse(c.keys));
    TFakeCursor cursor;
    TRecordingHost host;
    TWorkingFolder folder(true);
    TGameServices services;
    services.Cursor = &cursor;
    services.Host = &host;
    services.FixedFrameTime = kFrameTime;
    TVeldtrunnerGame game(services);
    game.FormCreate();
    ASSERT_FALSE(game.StartupError().has_value()) << *game.StartupError();
    game.FormActivate();

    // As the window runs them: the keys read once at the start of each frame.
    for (int frame = 1; frame <= kFrames; ++frame) game.RunFrame(keys.Snapshot(game.NextFrameNumber()));
    EXPECT_EQ(game.GLCadencer1().TicksDone(), kFrames);
    EXPECT_EQ(host.repaintRequests, kFrames);

    const TVector p = game.DummyCube2().Position();
    EXPECT_NEAR(p.x, -c.right, kTolerance);
    EXPECT_NEAR(p.z, c.forward, kTolerance);
    EXPECT_NEAR(p.y, game.GroundHeightAtAnchor() + 1, kTolerance) << "stands on the ground";
    const float radians = DegToRad(c.turnedDegrees);
    const TVector d = game.DummyCube2().Direction();
    EXPECT_NEAR(d.x, -std::sin(radians), kTolerance);
    EXPECT_NEAR(d.z, std::cos(radians), kTolerance);
    EXPECT_EQ(game.Actor1().CurrentAnimationName(), c.animation);
    EXPECT_EQ(game.Actor1().Interval(), c.interval);
    EXPECT_EQ(game.Actor2().CurrentFrame(), game.Actor1().CurrentFrame());
    EXPECT_EQ(game.Viewpoint(), c.viewpoint);
    EXPECT_EQ(game.Actor1().Visible(), c.viewpoint == TViewpoint::ThirdPerson);
}

// 60 frames of 16 ms: 0.96 s, so 5.76 units walked, 57.6 degrees turned (twice that with Shift).
INSTANTIATE_TEST_SUITE_P(
    Keys, ScriptedFramesTest,
    ::testing::Values(
        TScriptCase{"NoKeys", "F7:1", 0, 0, 0, "stand", 150, TViewpoint::ThirdPerson},
        TScriptCase{"Up", "Up:1-60", 0, 5.76f, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"UpWithShift", "Up:1-60,Shift:1-60", 0, 11.52f, 0, "run", 100, TViewpoint::ThirdPerson},
        TScriptCase{"UpForHalfTheTime", "Up:31-60", 0, 2.88f, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"UpThenReleased", "Up:1-30", 0, 2.88f, 0, "stand", 150, TViewpoint::ThirdPerson},
        TScriptCase{"ShiftForTheLastTenFrames", "Up:1-60,Shift:51-60", 0, 6.72f, 0, "run", 100,
                    TViewpoint::ThirdPerson},
        TScriptCase{"ShiftAlone", "Shift:1-60", 0, 0, 0, "stand", 100, TViewpoint::ThirdPerson},
        TScriptCase{"Down", "Down:1-60", 0, -5.76f, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"UpAndDownCancel", "Up:1-60,Down:1-60", 0, 0, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"Right", "Right:1-60", 0, 0, 57.6f, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"LeftWithShift", "Left:1-60,Shift:1-60", 0, 0, -115.2f, "run", 100, TViewpoint::ThirdPerson},
        TScriptCase{"CtrlRightStrafes", "Right:1-60,Ctrl:1-60", 5.76f, 0, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"CtrlLeftStrafes", "Left:1-60,Ctrl:1-60", -5.76f, 0, 0, "run", 150, TViewpoint::ThirdPerson},
        TScriptCase{"F8OnOneFrame", "F8:10", 0, 0, 0, "stand", 150, TViewpoint::FirstPerson},
        TScriptCase{"F8ThenF7", "F8:10,F7:20", 0, 0, 0, "stand", 150, TViewpoint::ThirdPerson},
        TScriptCase{"F7AndF8Together", "F7:5,F8:5", 0, 0, 0, "stand", 150, TViewpoint::FirstPerson}),
    [](const ::testing::TestParamInfo<TScriptCase>& info) { return std::string(info.param.name); });
