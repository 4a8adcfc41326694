// The per-frame key handling, driven by a fake keyboard and fixed frame times.

#include "GameTestSupport.h"

#include "scene/GLCadencer.h"
#include "scene/GLSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

// Absolute slack for positions and direction components alike, wide enough for the float rounding
// that adds up over ten short frames.
constexpr float kTolerance = 1e-4f;

// One row of the table below. The expected values are totals after a full second, so they must
// come out the same however many frames the second is cut into.
struct TMoveCase {
    const char* name;
    std::vector<int> held;
    int ticks;            // frames of equal length adding up to one second
    TAffineVector moved;  // from the start, facing +z with its right towards -x
    float turnedDegrees;  // clockwise seen from above
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TMoveCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class HandleKeysMoveTest : public ::testing::TestWithParam<TMoveCase> {};

// Holds the keys of a case for a whole second and compares the anchor with its own starting point.
// The keys go down before the first frame and are not released, so each frame sees them held, and
// each frame lasts 1/ticks seconds: ten ticks give ten frames of 0.1.
TEST_P(HandleKeysMoveTest, OneSecondOfKeysMovesAndTurnsTheAnchor) {
    const TMoveCase& c = GetParam();
    TTestGame test;
    TGLDummyCube& anchor = test.game->DummyCube2();
    // Taken by value, so that it keeps the position from before the frames while the anchor moves
    // on.
    const TVector start = anchor.Position();
    for (int key : c.held) test.Press(key);
    for (int i = 0; i < c.ticks; ++i) test.HandleKeys(1.0 / c.ticks);

    const TVector& p = anchor.Position();
    EXPECT_NEAR(p.x - start.x, c.moved.x, kTolerance);
    EXPECT_NEAR(p.z - start.z, c.moved.z, kTolerance);
    // Without ground below, the anchor stands 1 above height 0.
    EXPECT_NEAR(p.y, 1.0f, kTolerance);
    // Facing +z, turning clockwise seen from above (y up) swings the facing towards -x.
    const float radians = DegToRad(c.turnedDegrees);
    // For Right, 60 degrees give a facing of about (-0.866, 0, 0.5); for Left, -60 degrees give
    // (0.866, 0, 0.5). The up vector is checked as well, because a turn must not tilt the anchor.
    const TVector& d = anchor.Direction();
    EXPECT_NEAR(d.x, -std::sin(radians), kTolerance);
    EXPECT_NEAR(d.y, 0.0f, kTolerance);
    EXPECT_NEAR(d.z, std::cos(radians), kTolerance);
    EXPECT_NEAR(anchor.Up().y, 1.0f, kTolerance);
}

// The rows rest on 6 units and 60 degrees per second, both doubled by Shift. Ctrl makes Left and
// Right strafe instead of turn, and as the anchor faces +z, its right is -x, hence -6 for Ctrl
// with Right. Rows that differ only in the tick count pin down that the result does not depend on
// the frame rate. The lambda turns the name into part of the test's name, so names must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, HandleKeysMoveTest,
                         ::testing::Values(TMoveCase{"Up", {VK_UP}, 1, {0, 0, 6}, 0},
                                           TMoveCase{"UpInTenFrames", {VK_UP}, 10, {0, 0, 6}, 0},
                                           TMoveCase{"UpWithShift", {VK_UP, VK_SHIFT}, 1, {0, 0, 12}, 0},
                                           TMoveCase{"Down", {VK_DOWN}, 4, {0, 0, -6}, 0},
                                           TMoveCase{"UpAndDownCancel", {VK_UP, VK_DOWN}, 5, {0, 0, 0}, 0},
                                           TMoveCase{"Right", {VK_RIGHT}, 1, {0, 0, 0}, 60},
                                           TMoveCase{"RightInTenFrames", {VK_RIGHT}, 10, {0, 0, 0}, 60},
                                           TMoveCase{"RightWithShift", {VK_RIGHT, VK_SHIFT}, 1, {0, 0, 0}, 120},
                                           TMoveCase{"Left", {VK_LEFT}, 1, {0, 0, 0}, -60},
                                           TMoveCase{"CtrlRightStrafes", {VK_RIGHT, VK_CONTROL}, 1, {-6, 0, 0}, 0},
                                           TMoveCase{"CtrlLeftStrafes", {VK_LEFT, VK_CONTROL}, 1, {6, 0, 0}, 0},
                                           TMoveCase{"NoKeys", {}, 1, {0, 0, 0}, 0}),
                         [](const ::testing::TestParamInfo<TMoveCase>& info) { return std::string(info.param.name); });

TEST(HandleKeysTest, WalkingFollowsTheTurnedFacing) {
    TTestGame test;
    test.Press(VK_RIGHT);
    test.HandleKeys(1.5);  // 90 degrees clockwise: facing -x
    test.Release(VK_RIGHT);
    test.Press(VK_UP);
    // Half a second at 6 units per second is 3 units, all of them along the new facing, so z stays
    // at 0.
    test.HandleKeys(0.5);
    EXPECT_NEAR(test.game->DummyCube2().Position().x, -3.0f, kTolerance);
    EXPECT_NEAR(test.game->DummyCube2().Position().z, 0.0f, kTolerance);
}

TEST(HandleKeysTest, TheCamerasFollowTheAnchor) {
    TTestGame test;
    // The third-person camera stands away from the anchor, so only the change in its z is
    // compared. The first-person camera is checked against absolute values: the anchor's own z of
    // 6, and half a unit above the anchor's height of 1.
    const TVector third = test.game->camThirdPerson().WorldPosition();
    test.Press(VK_UP);
    test.HandleKeys(1.0);
    EXPECT_NEAR(test.game->camThirdPerson().WorldPosition().z - third.z, 6.0f, kTolerance);
    EXPECT_NEAR(test.game->camFirstPerson().WorldPosition().z, 6.0f, kTolerance);
    EXPECT_NEAR(test.game->camFirstPerson().WorldPosition().y, 1.5f, kTolerance);
}

TEST(HandleKeysTest, F7AndF8SwitchTheViewAndTellTheHost) {
    const struct {
        std::vector<int> held;
        bool firstPerson;
    } cases[] = {{{VK_F8}, true}, {{VK_F7}, false}, {{VK_F7, VK_F8}, true}};
    // Each case gets a new game, so that no view is carried over from the case before. The last
    // case settles the tie: with both keys held in one frame, F8 wins.
    for (const auto& c : cases) {
        TTestGame test;
        for (int key : c.held) test.Press(key);
        test.HandleKeys(0.01);
        TVeldtrunnerGame& w = *test.game;
        EXPECT_EQ(w.ActiveCamera(), c.firstPerson ? &w.camFirstPerson() : &w.camThirdPerson());
        EXPECT_EQ(w.Viewpoint(), c.firstPerson ? TViewpoint::FirstPerson : TViewpoint::ThirdPerson);
        EXPECT_EQ(test.host.viewpoint, w.Viewpoint());
    }
}

TEST(HandleKeysTest, TheViewStaysUntilTheOtherKeyIsPressed) {
    TTestGame test;
    test.Press(VK_F8);
    test.HandleKeys(0.01);
    test.Release(VK_F8);
    // A frame with no view key held must leave the camera alone: the view is a state that the keys
    // switch, not one that lasts only while a key is down.
    test.HandleKeys(0.01);
    EXPECT_EQ(test.game->ActiveCamera(), &test.game->camFirstPerson());
    test.Press(VK_F7);
    test.HandleKeys(0.01);
    EXPECT_EQ(test.game->ActiveCamera(), &test.game->camThirdPerson());
}

TEST(HandleKeysTest, ATurnsMouseLookOnOnceAndDTurnsItOff) {
    TTestGame test;
    // A reference to the cursor the game itself works on, so the checks below see the calls and
    // moves the game has made.
    TFakeCursor& cursor = test.cursor;
    test.Press('A');
    test.HandleKeys(0.01);
    test.HandleKeys(0.01);  // held: no second hiding
    test.Release('A');
    test.Press('A');
    test.HandleKeys(0.01);  // pressed again: still on, no second hiding
    EXPECT_TRUE(test.game->MouseLook());
    EXPECT_EQ(test.host.mouseLook, true);
    EXPECT_EQ(cursor.hides, 1);
    EXPECT_FALSE(cursor.visible);
    // Switching mouse look on also puts the cursor at the centre, from which later offsets are
    // measured.
    EXPECT_EQ(cursor.x, 512);
    EXPECT_EQ(cursor.y, 384);

    test.Release('A');
    test.Press('D');
    test.HandleKeys(0.01);
    EXPECT_FALSE(test.game->MouseLook());
    EXPECT_EQ(test.host.mouseLook, false);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.shows, 1);
}

TEST(HandleKeysTest, ClickingTheCheckBoxSwitchesMouseLook) {
    TTestGame test;
    // No frame is run in this test: a click takes effect at once, without waiting for the next key
    // handling.
    test.game->CBMouseLookClick(true);
    EXPECT_FALSE(test.cursor.visible);
    EXPECT_TRUE(test.game->MouseLook());
    test.game->CBMouseLookClick(false);
    EXPECT_TRUE(test.cursor.visible);
    EXPECT_FALSE(test.game->MouseLook());
}

TEST(HandleKeysTest, MouseLookTurnsTheAnchorByTheCursorOffset) {
    TTestGame test;
    test.Press('A');
    // This tick switches mouse look on and centres the cursor. The offset has to be added after
    // it, or the centring would wipe it out.
    test.FrameClockTick(0.01);
    // 15 pixels to the right of the centre: 20 x 15 x 0.01 = 3 degrees clockwise.
    test.cursor.x += 15;
    test.FrameClockTick(0.01);  // samples
    test.FrameClockTick(0.01);  // applies
    const TVector& d = test.game->DummyCube2().Direction();
    EXPECT_NEAR(d.x, -std::sin(DegToRad(3)), kTolerance);
    EXPECT_NEAR(d.z, std::cos(DegToRad(3)), kTolerance);
    EXPECT_EQ(test.cursor.x, 512);  // put back at the centre
}

TEST(HandleKeysTest, ATapBetweenTwoFramesActsExactlyOnce) {
    TTestGame test;
    test.Press(VK_UP);
    test.Release(VK_UP);
    // The tap counts as held for this whole frame, which gives 0.5 x 6 = 3 units. The second frame
    // must add nothing: a lost tap would end at 0, a tap seen twice at 6.
    test.HandleKeys(0.5);
    test.HandleKeys(0.5);
    EXPECT_NEAR(test.game->DummyCube2().Position().z, 3.0f, kTolerance);

    test.Press(VK_F8);
    test.Release(VK_F8);
    test.HandleKeys(0.01);
    EXPECT_EQ(test.game->ActiveCamera(), &test.game->camFirstPerson());
}

// Ctrl is read in every frame like every other key: a tap of Ctrl alone is
// over by the next frame, and a Left pressed after it turns.
TEST(HandleKeysTest, ACtrlTapFollowedByLeftTurns) {
    TTestGame test;
    test.Press(VK_CONTROL);
    test.Release(VK_CONTROL);
    // This frame uses up the Ctrl tap although no arrow key is down. If the tap lasted longer, the
    // Left below would strafe and the direction would not change.
    test.HandleKeys(0.5);
    test.Press(VK_LEFT);
    test.HandleKeys(1.0);
    const TGLDummyCube& anchor = test.game->DummyCube2();
    EXPECT_NEAR(anchor.Position().x, 0.0f, kTolerance);
    EXPECT_NEAR(anchor.Position().z, 0.0f, kTolerance);
    EXPECT_NEAR(anchor.Direction().x, std::sin(DegToRad(60)), kTolerance);
    EXPECT_NEAR(anchor.Direction().z, std::cos(DegToRad(60)), kTolerance);

    // A Ctrl tapped in the same frame as Left still strafes, once.
    test.Release(VK_LEFT);
    test.Press(VK_CONTROL);
    test.Release(VK_CONTROL);
    test.Press(VK_LEFT);
    test.HandleKeys(1.0);
    EXPECT_NEAR(anchor.Direction().x, std::sin(DegToRad(60)), kTolerance) << "no turn";
    // The anchor now faces 60 degrees off +z, so the strafe runs along both x and z and its length
    // is checked instead. This works because the anchor was still at the origin. The height is
    // left out, since its 1 unit would make the length about 6.08.
    EXPECT_NEAR(VectorLength(AffineVectorMake(anchor.Position().x, 0, anchor.Position().z)), 6.0f, kTolerance);
}

TEST(HandleKeysTest, EscapeClosesTheWindowAndTheFrameStillRuns) {
    TTestGame test;
    test.Press(VK_ESCAPE);
    test.Press(VK_UP);
    // The key handling does not stop at Escape: the host is asked to close once, and Up still
    // moves the anchor the full 6 units in that same frame.
    test.HandleKeys(1.0);
    EXPECT_EQ(test.host.closes, 1);
    EXPECT_NEAR(test.game->DummyCube2().Position().z, 6.0f, kTolerance);
}
