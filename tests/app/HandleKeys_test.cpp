// The per-frame key handling, driven by a fake keyboard and fixed frame times.

#include "AppTestSupport.h"

#include "app/GLViewer.h"
#include "scene/GLSceneObject.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

constexpr float kTolerance = 1e-4f;

// One row of the table: the keys held for a second and the movement and turn they must give.
struct TMoveCase {
    const char* name;
    std::vector<int> held;
    int ticks;            // frames of equal length adding up to one second
    TAffineVector moved;  // from the start, facing +z with its right towards -x
    float turnedDegrees;  // clockwise seen from above
};

void PrintTo(const TMoveCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class HandleKeysMoveTest : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(HandleKeysMoveTest, OneSecondOfKeysMovesAndTurnsTheAnchor) {
    const TMoveCase& c = GetParam();
    TTestWindow test;
    TGLDummyCube& anchor = *test.window->DummyCube2;
    // A copy, because the anchor moves below; p and d are references read after the last frame.
    const TVector start = anchor.Position();
    for (int key : c.held) test.Press(key);
    // The frame time shrinks as the number of frames grows, so one frame of 1 s and ten of 0.1 s
    // must end at the same place.
    for (int i = 0; i < c.ticks; ++i) test.window->HandleKeys(1.0 / c.ticks);

    const TVector& p = anchor.Position();
    EXPECT_NEAR(p.x - start.x, c.moved.x, kTolerance);
    EXPECT_NEAR(p.z - start.z, c.moved.z, kTolerance);
    // Without ground below, the anchor stands 1 above height 0.
    EXPECT_NEAR(p.y, 1.0f, kTolerance);
    // Facing +z, turning clockwise seen from above (y up) swings the facing towards -x.
    const float radians = DegToRad(c.turnedDegrees);
    // For 60 degrees the expected direction is (-0.866, 0, 0.5); for -60 the x turns positive.
    const TVector& d = anchor.Direction();
    EXPECT_NEAR(d.x, -std::sin(radians), kTolerance);
    EXPECT_NEAR(d.y, 0.0f, kTolerance);
    EXPECT_NEAR(d.z, std::cos(radians), kTolerance);
    EXPECT_NEAR(anchor.Up().y, 1.0f, kTolerance);
}

// The table fixes the speeds at 6 units and 60 degrees a second, both doubled by Shift. Ctrl turns
// the left and right arrows into sideways steps without any turning. The names become parts of the
// test names, so they must be unique and hold only letters, digits or underscores.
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
    TTestWindow test;
    test.Press(VK_RIGHT);
    test.window->HandleKeys(1.5);  // 90 degrees clockwise: facing -x
    test.Release(VK_RIGHT);
    test.Press(VK_UP);
    // Half a second at 6 units a second gives 3 units, all along the new facing, so z stays at 0.
    test.window->HandleKeys(0.5);
    EXPECT_NEAR(test.window->DummyCube2->Position().x, -3.0f, kTolerance);
    EXPECT_NEAR(test.window->DummyCube2->Position().z, 0.0f, kTolerance);
}

TEST(HandleKeysTest, TheCamerasFollowTheAnchor) {
    TTestWindow test;
    const TVector third = test.window->camThirdPerson->WorldPosition();
    test.Press(VK_UP);
    test.window->HandleKeys(1.0);
    EXPECT_NEAR(test.window->camThirdPerson->WorldPosition().z - third.z, 6.0f, kTolerance);
    EXPECT_NEAR(test.window->camFirstPerson->WorldPosition().z, 6.0f, kTolerance);
    // The anchor stands at height 1 without ground, and the first-person camera half a unit above
    // it.
    EXPECT_NEAR(test.window->camFirstPerson->WorldPosition().y, 1.5f, kTolerance);
}

TEST(HandleKeysTest, F7AndF8SwitchTheViewAndTheBoldLabel) {
    // The last case holds both keys in one frame: F8 wins. Each case gets a new window, so no view
    // carries over from the case before.
    const struct {
        std::vector<int> held;
        bool firstPerson;
    } cases[] = {{{VK_F8}, true}, {{VK_F7}, false}, {{VK_F7, VK_F8}, true}};
    for (const auto& c : cases) {
        TTestWindow test;
        for (int key : c.held) test.Press(key);
        test.window->HandleKeys(0.01);
        TfVeldtrunner& w = *test.window;
        EXPECT_EQ(w.GLViewer1->Camera(), c.firstPerson ? w.camFirstPerson : w.camThirdPerson);
        EXPECT_EQ(w.Label4->font().bold(), c.firstPerson);
        EXPECT_EQ(w.Label3->font().bold(), !c.firstPerson);
    }
}

TEST(HandleKeysTest, TheViewStaysUntilTheOtherKeyIsPressed) {
    TTestWindow test;
    test.Press(VK_F8);
    test.window->HandleKeys(0.01);
    test.Release(VK_F8);
    // A frame with neither key held must leave the camera alone.
    test.window->HandleKeys(0.01);
    EXPECT_EQ(test.window->GLViewer1->Camera(), test.window->camFirstPerson);
    test.Press(VK_F7);
    test.window->HandleKeys(0.01);
    EXPECT_EQ(test.window->GLViewer1->Camera(), test.window->camThirdPerson);
}

TEST(HandleKeysTest, ATurnsMouseLookOnOnceAndDTurnsItOff) {
    TTestWindow test;
    TFakeCursor& cursor = test.cursor;
    test.Press('A');
    test.window->HandleKeys(0.01);
    test.window->HandleKeys(0.01);  // held: no second hiding
    test.Release('A');
    // No frame runs between this release and the new press, so the window sees A again without
    // having had a frame in which it was up.
    test.Press('A');
    test.window->HandleKeys(0.01);  // pressed again: still on, no second hiding
    EXPECT_TRUE(test.window->CBMouseLook->isChecked());
    EXPECT_EQ(cursor.hides, 1);
    EXPECT_FALSE(cursor.visible);
    // Switching mouse look on also moves the cursor to the centre, from which later offsets are
    // measured.
    EXPECT_EQ(cursor.x, 512);
    EXPECT_EQ(cursor.y, 384);

    test.Release('A');
    test.Press('D');
    test.window->HandleKeys(0.01);
    EXPECT_FALSE(test.window->CBMouseLook->isChecked());
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.shows, 1);
}

// No frame is run here: the click alone has to hide and show the cursor, without the key handling.
TEST(HandleKeysTest, ClickingTheCheckBoxSwitchesMouseLook) {
    TTestWindow test;
    test.window->CBMouseLook->click();
    EXPECT_FALSE(test.cursor.visible);
    test.window->CBMouseLook->click();
    EXPECT_TRUE(test.cursor.visible);
}

TEST(HandleKeysTest, MouseLookTurnsTheAnchorByTheCursorOffset) {
    TTestWindow test;
    test.Press('A');
    // The first frame takes the A key, switches mouse look on and centres the cursor. The offset
    // must be made after it, or the centring would wipe it out.
    test.window->GLCadencer1Progress(test.window->GLCadencer1.get(), 0.01, 0.01);
    // 15 pixels to the right of the centre: 20 x 15 x 0.01 = 3 degrees clockwise.
    test.cursor.x += 15;
    test.window->GLCadencer1Progress(test.window->GLCadencer1.get(), 0.01, 0.02);  // samples
    // The turn comes one frame after the offset is read. Since the cursor was put back, the same
    // 15 pixels count once and the anchor ends at 3 degrees, not 6.
    test.window->GLCadencer1Progress(test.window->GLCadencer1.get(), 0.01, 0.03);  // applies
    const TVector& d = test.window->DummyCube2->Direction();
    EXPECT_NEAR(d.x, -std::sin(DegToRad(3)), kTolerance);
    EXPECT_NEAR(d.z, std::cos(DegToRad(3)), kTolerance);
    EXPECT_EQ(test.cursor.x, 512);  // put back at the centre
}

TEST(HandleKeysTest, ATapBetweenTwoFramesActsExactlyOnce) {
    TTestWindow test;
    test.Press(VK_UP);
    test.Release(VK_UP);
    test.window->HandleKeys(0.5);
    // The first frame walks 0.5 s * 6 = 3 units although the key is already up again; this second
    // one must add nothing, or z would reach 6.
    test.window->HandleKeys(0.5);
    EXPECT_NEAR(test.window->DummyCube2->Position().z, 3.0f, kTolerance);

    test.Press(VK_F8);
    test.Release(VK_F8);
    test.window->HandleKeys(0.01);
    EXPECT_EQ(test.window->GLViewer1->Camera(), test.window->camFirstPerson);
}

TEST(HandleKeysTest, EscapeClosesTheWindowAndTheFrameStillRuns) {
    TTestWindow test;
    // The window has to be visible first, otherwise the check after Escape would pass without any
    // closing.
    test.window->show();
    ASSERT_TRUE(test.window->isVisible());
    test.Press(VK_ESCAPE);
    test.Press(VK_UP);
    // Both keys fall into the same frame. Closing only hides the window, which the test still
    // owns, so the anchor can be moved and read afterwards.
    test.window->HandleKeys(1.0);
    EXPECT_FALSE(test.window->isVisible());
    EXPECT_NEAR(test.window->DummyCube2->Position().z, 6.0f, kTolerance);
}
