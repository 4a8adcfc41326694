/*
 * Drives mouse look with a fake cursor and checks how far the navigators turn their objects. Two
 * calls work together: SampleCursor stores where the cursor is, and ApplyMouseLook turns by the
 * stored offset from the screen centre and puts the cursor back there. The fixture connects
 * cursor, user interface, navigator and anchor, and the tests read the result from the direction
 * of the anchor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "scene/GLNavigator.h"
#include "scene/GLSceneObject.h"
#include "scene/GLUserInterface.h"

namespace {

// Stands in for the screen and cursor. It keeps a position that tests set directly, and records
// moves, hides and shows so that calls can be counted.
class FakeCursor : public ICursorAccess {
public:
    int x = 0, y = 0;
    int hides = 0, shows = 0;
    std::vector<std::pair<int, int>> moves;

    void GetCursorPos(int& cx, int& cy) override { cx = x, cy = y; }
    // Updates the position as well as the log, so a sample taken after recentring reads the
    // centre, as with a real cursor.
    void SetCursorPos(int cx, int cy) override {
        x = cx, y = cy;
        moves.emplace_back(cx, cy);
    }
    void ShowCursor(bool show) override { ++(show ? shows : hides); }
    // Odd sizes, so that the centre depends on integer division: 1025 / 2 is 512 and 769 / 2 is
    // 384.
    int ScreenWidth() override { return 1025; }
    int ScreenHeight() override { return 769; }
};

struct MouseLookFixture : ::testing::Test {
    FakeCursor cursor;
    TGLDummyCube anchor;
    TGLNavigator navigator;
    // Declared after the objects it points to, so it is destroyed before them.
    TGLUserInterface mouseLook{&cursor};

    MouseLookFixture() {
        anchor.SetDirection(0, 0, 1);
        navigator.SetMovingObject(&anchor);
        navigator.SetUseVirtualUp(true);
        navigator.SetVirtualUp(VectorMake(0, 1, 0));
        mouseLook.SetGLNavigator(&navigator);
        // At speed 20 one pixel turns by 0.2 degrees.
        mouseLook.SetMouseSpeed(20);
    }

    // Heading in degrees, positive to the object's right (from +z towards -x).
    float Heading() const { return RadToDeg(std::atan2(-anchor.Direction().x, anchor.Direction().z)); }
    // Relies on the direction having unit length: asin takes y as the sine of the angle.
    float Elevation() const { return RadToDeg(std::asin(anchor.Direction().y)); }

    // One frame as the program runs it: apply, then sample for the next frame.
    void Frame() {
        // Applying first uses the sample of the frame before, so a movement takes effect one frame
        // after it was sampled.
        mouseLook.ApplyMouseLook();
        mouseLook.SampleCursor();
    }
};

}  // namespace

TEST_F(MouseLookFixture, SwitchingOnCentresAndHidesOnceAndOffShowsAgain) {
    mouseLook.SetMouseLook(true);
    EXPECT_EQ(cursor.hides, 1);
    EXPECT_EQ(cursor.x, 512);  // screen size div 2
    EXPECT_EQ(cursor.y, 384);

    mouseLook.SetMouseLook(true);  // no change of state: nothing happens
    EXPECT_EQ(cursor.hides, 1);
    EXPECT_EQ(cursor.moves.size(), 1u);

    mouseLook.SetMouseLook(false);
    mouseLook.SetMouseLook(false);
    // The second switch-off changes nothing, so hides and shows stay in pairs.
    EXPECT_EQ(cursor.shows, 1);
}

TEST_F(MouseLookFixture, TurnsAndPitchesByAFifthOfADegreePerPixelAndRecentres) {
    struct Case {
        int dx, dy;  // cursor offset from the centre, y growing downwards
        bool invert;
        float heading, elevation;
    };
    // Offset times 0.2: 10 pixels give 2 degrees and -25 give -5. Screen y grows downwards, so -15
    // raises the view by 3 degrees unless inverted.
    const Case cases[] = {
        {10, 0, false, 2.0f, 0},    // right: turn right
        {-25, 0, false, -5.0f, 0},  // left
        {0, -15, false, 0, 3.0f},   // up: look up
        {0, -15, true, 0, -3.0f},   // inverted: look down
        {5, 5, false, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy << (c.invert ? " inverted" : ""));
        // Turns add up on the same anchor, so each case starts again from +z.
        anchor.SetDirection(0, 0, 1);
        anchor.SetUp(0, 1, 0);
        mouseLook.SetInvertMouse(c.invert);
        // Has to come before the cursor is placed, because switching on moves it to the centre.
        mouseLook.SetMouseLook(true);
        cursor.x = 512 + c.dx;
        cursor.y = 384 + c.dy;
        mouseLook.SampleCursor();
        // Forgets the move made on switching on, so the single move counted below is the
        // recentring by ApplyMouseLook.
        cursor.moves.clear();
        mouseLook.ApplyMouseLook();
        EXPECT_NEAR(Heading(), c.heading, 1e-3f);
        EXPECT_NEAR(Elevation(), c.elevation, 1e-3f);
        ASSERT_EQ(cursor.moves.size(), 1u);
        EXPECT_EQ(cursor.moves[0], std::make_pair(512, 384));
        // Without this the next SetMouseLook(true) would be no change of state and would skip the
        // centring.
        mouseLook.SetMouseLook(false);
    }
}

TEST_F(MouseLookFixture, StillCursorAndSwitchedOffMouseLookDoNothing) {
    cursor.x = 700;
    Frame();  // off: the cursor is not looked at
    EXPECT_NEAR(Heading(), 0, 1e-6f);
    EXPECT_TRUE(cursor.moves.empty());

    mouseLook.SetMouseLook(true);
    cursor.moves.clear();
    Frame();  // the sample taken on switching on is the centre
    // The first frame applies the sample from switching on, the second the one taken in the first
    // frame. Neither may turn the anchor or move the cursor.
    Frame();
    EXPECT_NEAR(Heading(), 0, 1e-6f);
    EXPECT_TRUE(cursor.moves.empty());
}

TEST_F(MouseLookFixture, PitchGoesToTheVerticalNavigatorWhenOneIsSet) {
    TGLDummyCube head;
    TGLNavigator vertical;
    vertical.SetMovingObject(&head);
    mouseLook.SetGLVertNavigator(&vertical);
    mouseLook.SetMouseLook(true);
    cursor.x = 512 + 10;
    cursor.y = 384 - 10;
    mouseLook.SampleCursor();
    mouseLook.ApplyMouseLook();
    EXPECT_NEAR(Heading(), 2.0f, 1e-3f);
    EXPECT_NEAR(Elevation(), 0, 1e-6f);
    // Ten pixels up give 2 degrees on the head, while the anchor keeps level and takes just the
    // heading.
    EXPECT_NEAR(RadToDeg(std::asin(head.Direction().y)), 2.0f, 1e-3f);
}

TEST(MouseLook, SwitchingOnWithoutACursorIsAnError) {
    TGLUserInterface mouseLook;
    EXPECT_THROW(mouseLook.SetMouseLook(true), Exception);
    // The failed call must leave mouse look off. The two calls below then have to return without
    // touching the absent cursor.
    EXPECT_FALSE(mouseLook.MouseLookActive());
    mouseLook.ApplyMouseLook();
    mouseLook.SampleCursor();
}
