// An actor playing a skinned glTF figure made here: a bar of two bones whose
// upper bone bends by 90 degrees, against positions worked out by hand; and
// rotation keys of opposite signs interpolated the short way.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "GltfFixture.h"
#include "TempDirectory.h"
#include "animation/GLActor.h"
#include "models/Skeleton.h"

namespace {

// Shows the actor's frame state as a drawing would.
class DrawnActor : public TGLActor {
public:
    void Pose() {
        TRenderContextInfo rci;
        PrepareDrawnGeometry(rci);
    }
};

// A bar along glTF's y (up): vertices at heights 0, 1.5 and 2 on the first
// bone (root at 0), both bones half and half, and the second bone (at 1)
// alone. The second bone turns about z from 0 to 90 degrees in one second, in
// an animation "bend" (LINEAR) and "curl" (CUBICSPLINE, tangents 0).
GltfFixture Bar() {
    GltfFixture gltf;
    const int positions = gltf.AddFloats({0, 0, 0, 0, 1.5f, 0, 0, 2, 0}, "VEC3");
    const int joints = gltf.AddUnsigned({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, "VEC4", 5123);
    const int weights = gltf.AddFloats({1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int indices = gltf.AddUnsigned({0, 1, 2}, "SCALAR", 5125);
    gltf.AddMeshNode({{"POSITION", positions}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}, indices);
    gltf.doc["nodes"][0]["skin"] = 0;
    gltf.doc["nodes"].push_back({{"name", "lower"}, {"children", {2}}});
    gltf.doc["nodes"].push_back({{"name", "upper"}, {"translation", {0, 1, 0}}});
    gltf.doc["scenes"][0]["nodes"].push_back(1);
    gltf.doc["skins"] = {{{"joints", {1, 2}},
                          {"inverseBindMatrices", gltf.AddFloats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                                                  1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                                                                 "MAT4")}}};
    const float s = std::sqrt(0.5f);
    const int times = gltf.AddFloats({0, 1}, "SCALAR");
    const int linear = gltf.AddFloats({0, 0, 0, 1, 0, 0, s, s}, "VEC4");
    const int cubic = gltf.AddFloats({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, s, s, 0, 0, 0, 0}, "VEC4");
    for (const auto& [name, output, interpolation] :
         {std::tuple{"bend", linear, "LINEAR"}, std::tuple{"curl", cubic, "CUBICSPLINE"}})
        gltf.doc["animations"].push_back(
            {{"name", name},
             {"samplers", {{{"input", times}, {"output", output}, {"interpolation", interpolation}}}},
             {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}}}});
    return gltf;
}

// The bar's vertices with the upper bone turned by angle, worked out by hand
// in glTF's axes (x, y, z) and then turned to the model's (z, x, y).
std::vector<TAffineVector> BentBar(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // A point at height h on the upper bone: (−(h−1) sin, 1 + (h−1) cos).
    const auto upper = [&](double h) { return std::pair{-(h - 1) * s, 1 + (h - 1) * c}; };
    const auto [x2, y2] = upper(2);
    const auto [xm, ym] = upper(1.5);
    const auto model = [](double x, double y) {
        return TAffineVector{0, static_cast<float>(x), static_cast<float>(y)};
    };
    return {model(0, 0), model(0.5 * 0 + 0.5 * xm, 0.5 * 1.5 + 0.5 * ym), model(x2, y2)};
}

void ExpectVertices(const TGLActor& actor, const std::vector<TAffineVector>& expected) {
    const TAffineVectorList& vertices = actor.MeshObjects()[0].Vertices();
    ASSERT_EQ(vertices.Count(), static_cast<int>(expected.size()));
    for (int v = 0; v < vertices.Count(); ++v) {
        EXPECT_NEAR(vertices[v].x, expected[static_cast<std::size_t>(v)].x, 1e-5) << "vertex " << v;
        EXPECT_NEAR(vertices[v].y, expected[static_cast<std::size_t>(v)].y, 1e-5) << "vertex " << v;
        EXPECT_NEAR(vertices[v].z, expected[static_cast<std::size_t>(v)].z, 1e-5) << "vertex " << v;
    }
}

TEST(GltfActor, BendsASkinnedBarAsWorkedOutByHand) {
    TempDirectory folder;
    const std::string file = (folder.path() / "bar.glb").string();
    Bar().Write(file);
    DrawnActor actor;
    actor.LoadFromFile(file);
    ASSERT_EQ(actor.Animations().Count(), 2);
    EXPECT_EQ(actor.Animations().Items(0).Name(), "bend");
    EXPECT_EQ(actor.Animations().Items(0).Reference(), aarSkeleton);
    // At rest the bar stands straight.
    ExpectVertices(actor, BentBar(0));

    constexpr double kQuarterTurn = std::numbers::pi / 2;
    // The cubic spline with flat tangents at a quarter of the way:
    // 0.84375 of the first key and 0.15625 of the second, normalised.
    const double h00 = 0.84375, h01 = 0.15625, s = std::sqrt(0.5);
    const double curlAngle = 2 * std::atan2(h01 * s, h00 + h01 * s);
    struct Step {
        const char* animation;
        double seconds;
        double angle;
    };
    for (const Step& step :
         {Step{"bend", 0.25, kQuarterTurn / 4}, Step{"bend", 0.5, kQuarterTurn / 2}, Step{"bend", 1.0, kQuarterTurn},
          Step{"curl", 0.25, curlAngle}, Step{"curl", 0.5, kQuarterTurn / 2}}) {
        SCOPED_TRACE(std::string(step.animation) + " at " + std::to_string(step.seconds));
        actor.SetAnimationMode(aamLoop);
        actor.SetInterval(kKeyTimeInterval);
        actor.PlayAnimation(step.animation, false);
        actor.SetCurrentFrameDelta(0);
        actor.DoProgress(step.seconds, step.seconds);
        actor.Pose();
        ExpectVertices(actor, BentBar(step.angle));
    }
}

TEST(GltfActor, PlaysKeyTimesAtItsOwnPaceScaledByTheInterval) {
    TempDirectory folder;
    const std::string file = (folder.path() / "bar.gltf").string();
    Bar().Write(file);
    DrawnActor actor;
    actor.LoadFromFile(file);
    actor.SetAnimationMode(aamLoop);
    actor.PlayAnimation("bend", false);
    // Interval 200 plays at half the pace: 0.5 s reach a quarter of the second.
    actor.SetInterval(2 * kKeyTimeInterval);
    actor.DoProgress(0.5, 0.5);
    EXPECT_NEAR(actor.CurrentFrameDelta(), 0.25, 1e-6);
    // Past the end the loop starts over.
    actor.DoProgress(2.0, 2.5);
    EXPECT_NEAR(actor.CurrentFrameDelta(), 0.25, 1e-6);
    EXPECT_EQ(actor.CurrentAnimationName(), "bend");
}

TEST(SkeletonSampling, RotationKeysOfOppositeSignsTakeTheShortWay) {
    // 10 degrees, then 30 degrees about z given as its negative quaternion.
    const auto turn = [](double degrees, double sign) {
        const double half = degrees * std::numbers::pi / 360;
        return std::array<double, 4>{0, 0, sign * std::sin(half), sign * std::cos(half)};
    };
    TAnimationChannel channel;
    channel.Path = TChannelPath::Rotation;
    channel.Width = 4;
    channel.Times = {0, 1};
    for (const auto& key : {turn(10, 1), turn(30, -1)})
        channel.Values.insert(channel.Values.end(), key.begin(), key.end());
    for (const double t : {0.25, 0.5, 0.75}) {
        double q[4];
        SampleChannel(channel, t, q);
        // 10 + 20 t degrees, whatever the sign: never the long way round.
        const double angle = 2 * std::atan2(std::abs(q[2]), std::abs(q[3])) * 180 / std::numbers::pi;
        EXPECT_NEAR(angle, 10 + 20 * t, 1e-9) << t;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-12);
    }
}

}  // namespace
