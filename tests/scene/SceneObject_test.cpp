/*
 * Checks the geometry of the scene tree without an OpenGL context: the camera's projection and
 * view, object axes and scales, conversion between local and world coordinates, lights, ownership
 * and change notices. Expected values are worked out by hand or from the stated formula and
 * compared with a small tolerance. Objects that need a parent live in a TGLWorld, which owns them,
 * while the tests keep plain pointers. Vectors have four components, and w tells points (1) from
 * directions (0).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"

namespace {

// Compares w as well, so a point returned where a direction is due fails even when x, y and z
// agree.
void ExpectVectorNear(const TVector& actual, const TVector& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

}  // namespace

TEST(Camera, ProjectionOfTheInitialViewFollowsTheFocalLengthRule) {
    TGLCamera camera;
    camera.SetFocalLength(100);
    camera.SetDepthOfView(100);
    const TFrustumSize f = camera.ComputeFrustum(482, 281);

    // The near distance is 2 * focal length * 96 / (25.4 * M), with M the larger side of the view.
    // Here that is 19200 / 12242.8, about 1.568.
    EXPECT_NEAR(f.nearPlane, 2 * 100 * 96 / (25.4 * 482), 1e-5);
    EXPECT_NEAR(f.nearPlane, 1.568, 1e-3);
    // The depth of view is added to the near distance and does not itself give the far plane:
    // 1.568 + 100.
    EXPECT_NEAR(f.farPlane, 101.568, 1e-3);
    EXPECT_FLOAT_EQ(f.right, 0.5f);
    EXPECT_FLOAT_EQ(f.left, -0.5f);
    // The half sizes are each side divided by 2M, so the larger one is 0.5 and the smaller is 281
    // / 964, about 0.29.
    EXPECT_NEAR(f.top, 281.0 / 964.0, 1e-6);
    // Half the angle is atan(0.5 / 1.568), about 17.7 degrees.
    const double fieldOfView = 2 * RadToDeg(static_cast<float>(std::atan(f.right / f.nearPlane)));
    EXPECT_NEAR(fieldOfView, 35.4, 0.1);

    // A taller view: M is the height, so the horizontal angle narrows.
    const TFrustumSize tall = camera.ComputeFrustum(200, 400);
    // Now M = 400: near is 19200 / 10160, about 1.89, and the right edge is 200 / 800 = 0.25.
    EXPECT_NEAR(tall.nearPlane, 2 * 100 * 96 / (25.4 * 400), 1e-5);
    EXPECT_FLOAT_EQ(tall.right, 0.25f);
    EXPECT_FLOAT_EQ(tall.top, 0.5f);

    EXPECT_THROW(camera.ComputeFrustum(0, 281), Exception);
    EXPECT_THROW(camera.SetFocalLength(0), Exception);
    EXPECT_THROW(camera.SetDepthOfView(-1), Exception);
}

TEST(Camera, ProjectionMatrixMapsTheNearAndFarPlanesOntoTheClipCube) {
    TGLCamera camera;
    camera.SetFocalLength(100);
    camera.SetDepthOfView(100);
    const TFrustumSize f = camera.ComputeFrustum(482, 281);
    const TMatrix projection = camera.ProjectionMatrix(482, 281);
    // The near plane's top right corner and the far plane's centre, in eye space.
    const TVector nearCorner = VectorTransform(PointMake(f.right, f.top, -f.nearPlane), projection);
    // Clip coordinates become cube coordinates by dividing by w. The near plane lands on z = -1
    // and the far plane on +1, as OpenGL expects.
    ExpectVectorNear(nearCorner * (1 / nearCorner.w), VectorMake(1, 1, -1, 1));
    const TVector farCentre = VectorTransform(PointMake(0, 0, -f.farPlane), projection);
    EXPECT_NEAR(farCentre.z / farCentre.w, 1, 1e-4f);
}

TEST(Camera, LooksAlongDirectionOrAtItsTarget) {
    TGLWorld world;
    auto* anchor = world.Objects().AddNewChild<TGLDummyCube>();
    anchor->SetPosition(5, 1, 0);
    auto* camera = anchor->AddNewChild<TGLCamera>();
    camera->SetPosition(0, 2, -10);

    // Without a target it looks along its Direction: the anchor is 10 ahead, 2 below.
    const TVector anchorInEye = VectorTransform(anchor->WorldPosition(), camera->ViewMatrix());
    // The camera stands at world (5, 3, -10) and the anchor at (5, 1, 0). Eye space looks down -z,
    // so 10 ahead becomes z = -10.
    ExpectVectorNear(anchorInEye, PointMake(0, -2, -10));

    camera->SetTargetObject(anchor);
    const TVector targetInEye = VectorTransform(anchor->WorldPosition(), camera->ViewMatrix());
    EXPECT_NEAR(targetInEye.x, 0, 1e-4f);
    EXPECT_NEAR(targetInEye.y, 0, 1e-4f);
    // A target lies on the viewing axis, so x and y vanish and z is minus the distance: the square
    // root of 2 * 2 + 10 * 10.
    EXPECT_NEAR(targetInEye.z, -std::sqrt(104.0f), 1e-3f);
    // A camera cannot be its own target, as there would be no direction to look in.
    EXPECT_THROW(camera->SetTargetObject(camera), Exception);
}

TEST(SceneObject, AxesFollowTheRuleXEqualsUpCrossDirection) {
    // For the second case, (0, 0, 1) cross (0, 1, 0) is (-1, 0, 0). Swapping the factors would
    // flip the sign of x and mirror the object.
    struct Case {
        TVector direction, up, x;
    };
    const Case cases[] = {
        {VectorMake(0, 0, 1), VectorMake(0, 1, 0), VectorMake(1, 0, 0)},
        {VectorMake(0, 1, 0), VectorMake(0, 0, 1), VectorMake(-1, 0, 0)},  // the terrain's turn
        {VectorMake(0, 1, 0), VectorMake(1, 0, 0), VectorMake(0, 0, 1)},   // the character's turn
    };
    for (const Case& c : cases) {
        TGLDummyCube object;
        object.SetUp(c.up);
        object.SetDirection(c.direction);
        // Three different factors, so a scale applied to the wrong axis is seen. The matrix holds
        // the X, up and direction axes in m[0], m[1] and m[2], each multiplied by its own factor.
        object.SetScale(2, 3, 4);
        const TMatrix m = object.LocalMatrix();
        ExpectVectorNear(m[0], c.x * 2);
        ExpectVectorNear(m[1], c.up * 3);
        ExpectVectorNear(m[2], c.direction * 4);
    }
}

TEST(SceneObject, WorldPositionRoundTripsThroughARotatedAndScaledParent) {
    TGLWorld world;
    auto* grandParent = world.Objects().AddNewChild<TGLDummyCube>();
    grandParent->SetPosition(3, -2, 7);
    // Uneven scaling above a rotated parent skews the combined matrix. Its inverse is then no
    // longer a transposed rotation with the scale undone, so a shortcut of that kind would miss
    // the targets below.
    grandParent->SetScale(2, 0.5f, 1.5f);
    auto* parent = grandParent->AddNewChild<TGLDummyCube>();
    parent->SetDirection(1, 0, 1);
    parent->SetUp(0, 1, 0);
    parent->SetRollAngle(25);
    parent->SetScale(0.04f, 0.04f, 0.04f);
    parent->SetPosition(-4, 1, 2);
    auto* child = parent->AddNewChild<TGLDummyCube>();

    for (const TVector& target : {PointMake(10, 20, -30), PointMake(0, 0, 0), PointMake(-99, 1.1f, 57)}) {
        child->SetWorldPosition(VectorMake(target.x, target.y, target.z, 0));  // w is ignored
        // Looser than the default because the child's own coordinates are large: one world unit
        // can be 50 of its parent's units, which magnifies float rounding.
        ExpectVectorNear(child->WorldPosition(), target, 2e-3f);
        EXPECT_EQ(child->Position().w, 1);
    }
    // The child's position is held in the parent's (scaled) units.
    child->SetWorldPosition(parent->WorldPosition() + VectorMake(0, 1, 0));
    // One world unit up is 1 / 0.5 = 2 units in the grandparent. The parent's rotation keeps that
    // length, and its scale makes it 2 / 0.04 = 50.
    EXPECT_NEAR(VectorLength(child->Position()), 1 / (0.04f * 0.5f), 0.05f);

    // Points convert back and forth; a direction turns and scales as points do, but does not move.
    const TVector local = PointMake(1, 2, 3);
    ExpectVectorNear(child->WorldToLocal(child->LocalToWorld(local)), local, 1e-3f);
    const TVector direction = VectorMake(0, 0, 1);
    // Subtracting the transformed origin removes the translation and leaves the turn and scale,
    // which is what a direction should get.
    ExpectVectorNear(child->LocalToAbsolute(direction),
                     child->LocalToWorld(PointMake(0, 0, 1)) - child->LocalToWorld(PointMake(0, 0, 0)), 1e-3f);
}

TEST(SceneObject, RollTurnsUpAboutDirection) {
    TGLDummyCube object;
    object.SetDirection(0, 1, 0);
    object.SetUp(0, 0, 1);
    object.SetRollAngle(90);
    ExpectVectorNear(object.Up(), VectorMake(1, 0, 0));
    // The roll is an absolute angle, not a step added to the last one. Going back to 0 below
    // therefore restores the first up vector.
    object.SetRollAngle(90);  // the same angle again: no further turn
    ExpectVectorNear(object.Up(), VectorMake(1, 0, 0));
    object.SetRollAngle(0);
    ExpectVectorNear(object.Up(), VectorMake(0, 0, 1));
}

TEST(LightSource, ParallelLightShinesAlongItsSpotDirectionWhereverItStands) {
    TGLWorld world;
    auto* parent = world.Objects().AddNewChild<TGLDummyCube>();
    auto* light = parent->AddNewChild<TGLLightSource>();
    light->SetLightStyle(lsParallel);
    light->SetSpotDirection(VectorMake(0, -1, 0));
    light->SetPosition(0, -10, 0);
    // w = 0 is OpenGL's mark for a directional light. The position of (0, -10, 0) plays no part in
    // it.
    ExpectVectorNear(light->GLPosition(), VectorMake(0, -1, 0, 0));

    parent->SetDirection(0, 1, 0);  // the parent's turn carries the direction into world coordinates
    parent->SetUp(0, 0, 1);
    // The turned parent maps its y axis to world z, so the local (0, -1, 0) becomes (0, 0, -1).
    ExpectVectorNear(light->GLPosition(), VectorMake(0, 0, -1, 0));

    light->SetLightStyle(lsOmni);
    // As an omni light the same object reports its place with w = 1; the parent's turn takes (0,
    // -10, 0) to (0, 0, -10).
    ExpectVectorNear(light->GLPosition(), PointMake(0, 0, -10));
    // OpenGL accepts spot cutoffs from 0 to 90 degrees, or exactly 180.
    EXPECT_THROW(light->SetSpotCutOff(120), Exception);
}

TEST(SceneObject, TreeOwnershipAndBadArguments) {
    TGLWorld world;
    auto* a = world.Objects().AddNewChild<TGLDummyCube>();
    auto* b = world.Objects().AddNewChild<TGLProxyObject>();
    EXPECT_EQ(world.Objects().Count(), 2);
    EXPECT_EQ(&world.Objects().Children(1), b);
    EXPECT_EQ(a->World(), &world);
    // Two children, so the valid indices are 0 and 1.
    EXPECT_THROW(world.Objects().Children(2), Exception);
    EXPECT_THROW(world.Objects().AddChild(std::unique_ptr<TGLDummyCube>()), Exception);
    // A zero vector has no heading and cannot be made unit length.
    EXPECT_THROW(a->SetDirection(0, 0, 0), Exception);
    // A proxy that draws itself would recurse without end.
    EXPECT_THROW(b->SetMasterObject(b), Exception);

    // Ownership moves to the returned pointer, which keeps the object alive, so a may still be
    // used below. Its links to the parent and the world are cut.
    auto extracted = world.Objects().ExtractChild(a);
    ASSERT_EQ(extracted.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->World(), nullptr);
    EXPECT_EQ(world.Objects().Count(), 1);
}

TEST(SceneObject, ChangesReachTheWorld) {
    TGLWorld world;
    std::vector<std::string> changed;
    world.OnChange = [&](TGLBaseSceneObject& sender) { changed.push_back(sender.Name()); };
    auto* parent = world.Objects().AddNewChild<TGLDummyCube>();
    parent->SetName("parent");
    auto* child = parent->AddNewChild<TGLDummyCube>();
    child->SetName("child");
    // Drops what building the tree and naming the objects may have recorded, so that just the
    // calls below are counted.
    changed.clear();

    child->ClearChanges();
    child->MarkTransformChanged();
    child->NotifyGeometryChanged();
    child->SetVisible(true);  // no change
    // Two notices for two real changes. Each names the child, the object that changed, and not the
    // parent it hangs under.
    EXPECT_EQ(changed, (std::vector<std::string>{"child", "child"}));
    // The change flags are bits that add up until ClearChanges, so the second change must not
    // overwrite the first.
    EXPECT_EQ(child->Changes(), ocTransformation | ocStructure);
}
