#include <gtest/gtest.h>

#include <cmath>

#include "base/Exceptions.h"
#include "scene/GLNavigator.h"
#include "scene/GLSceneObject.h"

namespace {

// The anchor of the program: at (0, 1, 0), facing +z, navigated with the
// world's y axis as the virtual up.
struct NavigatorFixture : ::testing::Test {
    TGLDummyCube anchor;
    TGLNavigator navigator;

    NavigatorFixture() {
        anchor.SetPosition(0, 1, 0);
        anchor.SetDirection(0, 0, 1);
        navigator.SetMovingObject(&anchor);
        navigator.SetUseVirtualUp(true);
        navigator.SetVirtualUp(VectorMake(0, 1, 0, 1));
    }

    // One second of frames of 1/60 s each, like the frame loop does.
    template <typename Step>
    void OneSecond(Step step) {
        for (int frame = 0; frame < 60; ++frame) step(1.0f / 60.0f);
    }
};

void ExpectVectorNear(const TVector& actual, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// The object's right, seen from its own axes: x = Up x Direction is its left.
TAffineVector RightOf(const TGLBaseSceneObject& object) { return -object.AxisX(); }

}  // namespace

TEST_F(NavigatorFixture, AdvanceMovesAlongTheHorizontalFacingEvenWhenPitched) {
    struct Case {
        float pitchDegrees;
        float speedFactor;  // 2 while Shift is held
    };
    for (const Case c : {Case{0, 1}, Case{30, 1}, Case{-45, 1}, Case{30, 2}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitchDegrees << ", factor " << c.speedFactor);
        anchor.SetPosition(0, 1, 0);
        anchor.SetDirection(0, 0, 1);
        anchor.SetUp(0, 1, 0);
        navigator.Pitch(c.pitchDegrees);
        ASSERT_NEAR(anchor.Direction().y, std::sin(DegToRad(c.pitchDegrees)), 1e-5f);
        OneSecond([&](float s) { navigator.Advance(6 * s * c.speedFactor); });
        ExpectVectorNear(anchor.Position(), 0, 1, 6 * c.speedFactor);
    }
}

TEST_F(NavigatorFixture, TurnIsClockwiseSeenFromAboveTowardsTheObjectsRight) {
    const TAffineVector right = RightOf(anchor);
    ASSERT_NEAR(right.x, -1, 1e-6f);  // facing +z with y up, the right hand points to -x

    navigator.Turn(90);
    ExpectVectorNear(anchor.Direction(), right.x, right.y, right.z);
    ExpectVectorNear(anchor.Up(), 0, 1, 0);

    // 60 degrees per second for one second: heading from +z towards -x by 60 degrees.
    anchor.SetDirection(0, 0, 1);
    OneSecond([&](float s) { navigator.Turn(60 * s); });
    ExpectVectorNear(anchor.Direction(), -std::sin(DegToRad(60)), 0, std::cos(DegToRad(60)));
    ExpectVectorNear(anchor.Position(), 0, 1, 0);
}

TEST_F(NavigatorFixture, StrafeMovesToTheRightWithoutTurning) {
    navigator.Turn(90);  // now facing -x; its right is -z
    OneSecond([&](float s) { navigator.Strafe(6 * s); });
    ExpectVectorNear(anchor.Position(), 0, 1, -6);
    ExpectVectorNear(anchor.Direction(), -1, 0, 0);

    OneSecond([&](float s) { navigator.Strafe(-6 * s); });
    ExpectVectorNear(anchor.Position(), 0, 1, 0);
}

TEST_F(NavigatorFixture, AdvanceForwardAndBackInOneFrameCancel) {
    navigator.Turn(37);
    OneSecond([&](float s) {
        navigator.Advance(6 * s);
        navigator.Advance(-6 * s);
    });
    ExpectVectorNear(anchor.Position(), 0, 1, 0);
}

TEST_F(NavigatorFixture, PitchTiltsDirectionTowardsUpAndAngleLockLimitsIt) {
    navigator.Pitch(90);
    ExpectVectorNear(anchor.Direction(), 0, 1, 0);
    ExpectVectorNear(anchor.Up(), 0, 0, -1);

    anchor.SetDirection(0, 0, 1);
    anchor.SetUp(0, 1, 0);
    navigator.SetAngleLock(true);
    navigator.SetMaxAngle(45);
    navigator.Pitch(30);
    navigator.Pitch(30);
    EXPECT_NEAR(RadToDeg(std::asin(anchor.Direction().y)), 45, 1e-3f);
}

TEST(Navigator, WithoutVirtualUpAdvanceFollowsDirectionAndNothingHappensWithoutObject) {
    TGLDummyCube object;
    TGLNavigator navigator;
    navigator.Advance(5);  // no object: nothing to move, no failure
    navigator.SetMovingObject(&object);
    object.SetDirection(0, 1, 1);
    object.SetUp(0, 1, -1);
    navigator.Advance(std::sqrt(2.0f));
    ExpectVectorNear(object.Position(), 0, 1, 1);
    EXPECT_THROW(navigator.SetVirtualUp(VectorMake(0, 0, 0)), Exception);
}
