/*
 * Measures the bounds of one model frame, derives a scale and an origin height from them, and
 * checks that the model then stands on the ground at the height asked for. The fit is a pure
 * calculation, so most tests build a box with known corners, and the first one also places it
 * under a raised anchor and reads the result back in world coordinates. The last test instead
 * loads the program's generated models from a temporary folder and compares their measured heights
 * with the built-in constants.
 */
#include "game/ModelFitting.h"

#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "scene/GLSceneObject.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/Mushroom.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// A box of 8 corners from lo to hi as the vertices of frame 0 and, moved by
// frameShift, of frame 1, in an actor placed as the program places its
// character: under an anchor, its z axis up the world.
struct TPlacedModel {
    TPlacedModel(const TAffineVector& lo, const TAffineVector& hi, const TAffineVector& frameShift = {}) {
        anchor.SetPosition(3, 7, -2);  // the anchor floats 1 above a ground at 6
        actor = anchor.AddNewChild<TGLActor>();
        // Turns the model's z axis to world y, so heights measured along z in the model become
        // heights above the ground. Without it WorldHeights would measure the wrong side of the
        // box.
        actor->SetDirection(0, 1, 0);
        actor->SetUp(1, 0, 0);
        auto& object = actor->MeshObjects().Add<TMorphableMeshObject>();
        for (int frame = 0; frame < 2; ++frame) {
            TMeshMorphTarget& target = object.MorphTargets().Add();
            // The three bits of corner choose between lo and hi for x, y and z: corner 5 is binary
            // 101, which gives hi.x, lo.y, hi.z.
            for (int corner = 0; corner < 8; ++corner) {
                TAffineVector v{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
                if (frame == 1)
                    for (int k = 0; k < 3; ++k) v[k] += frameShift[k];
                target.Vertices().Add(v);
            }
        }
        // Copies frame 0 into the object's own vertices, which WorldHeights reads and which
        // FrameBounds falls back to for a frame that does not exist.
        object.MorphTo(0);
    }

    // OriginZ goes into y because the position is in the anchor's space, where up is y, although
    // the fit names it after the model's axis.
    void Apply(const TModelFit& fit) {
        const auto s = static_cast<float>(fit.Scale);
        actor->SetScale(VectorMake(s, s, s, 0));
        actor->SetPosition(0, static_cast<float>(fit.OriginZ), 0);
    }

    // The lowest and highest world y of frame 0's vertices.
    std::pair<double, double> WorldHeights() const {
        // The inverted start values let the first vertex set both ends, whatever its sign.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        const TAffineVectorList& vertices = actor->MeshObjects()[0].Vertices();
        for (int i = 0; i < vertices.Count(); ++i) {
            const TVector world = actor->LocalToWorld(PointMake(vertices.List()[i]));
            lo = std::min<double>(lo, world.y);
            hi = std::max<double>(hi, world.y);
        }
        return {lo, hi};
    }

    TGLDummyCube anchor;
    TGLActor* actor = nullptr;
};

}  // namespace

TEST(ModelFittingTest, ModelsOfEverySizeAndOriginEndAtTheSameHeightWithTheirFeetOnTheGround) {
    const struct {
        const char* name;
        TAffineVector lo, hi;
    } models[] = {
        {"the built-in size", {-4, -10, -24}, {17, 13, 32}},
        {"tiny, origin at its feet", {-0.01f, -0.01f, 0}, {0.01f, 0.02f, 0.05f}},
        {"huge, far from its origin", {9000, -5000, 12000}, {9800, -4200, 17000}},
        {"entirely below its origin", {-3, -3, -90}, {3, 3, -60}},
        {"flat and wide", {-500, -500, -1}, {500, 500, 1}},
    };
    for (const double height : {kBuiltInCharacterHeight, 0.5, 40.0}) {
        for (const auto& model : models) {
            TPlacedModel placed(model.lo, model.hi);
            // The -1 puts the feet one below the anchor at 7, hence at 6. For the box from -90 to
            // -60 and height 0.5 the scale is 1/60 and the origin 0.5, so the lowest vertex lands
            // at 7 + 0.5 - 1.5 = 6.
            const TModelFit fit = FitToHeight(FrameBounds(*placed.actor, 0, model.name), height, -1, model.name);
            placed.Apply(fit);
            const auto [lo, hi] = placed.WorldHeights();
            // The allowance grows with the height but never drops below 0.001: height 40 may be
            // off by 0.04, height 0.5 by 0.001.
            EXPECT_NEAR(lo, 6.0, 1e-3 * std::max(1.0, height)) << model.name << ", height " << height;
            EXPECT_NEAR(hi - lo, height, 1e-4 * height) << model.name << ", height " << height;
        }
    }
}

TEST(ModelFittingTest, TheFrameAskedForIsMeasured) {
    // Frame 1 is the box raised by 50 and stretched nowhere: the same height, another floor.
    TPlacedModel placed({-1, -1, 0}, {1, 1, 10}, {0, 0, 50});
    const TModelBounds frame1 = FrameBounds(*placed.actor, 1, "m");
    EXPECT_FLOAT_EQ(frame1.Min.z, 50);
    EXPECT_FLOAT_EQ(frame1.Max.z, 60);
    const TModelFit fit = FitToHeight(frame1, 2, -1, "m");
    // 2 / (60 - 50) = 0.2. The floor at 50 then scales to 10, so the origin must sit at -1 - 10 =
    // -11.
    EXPECT_DOUBLE_EQ(fit.Scale, 0.2);
    EXPECT_DOUBLE_EQ(fit.OriginZ, -11);
    // A frame the model does not have: its own vertices (frame 0 shown).
    EXPECT_FLOAT_EQ(FrameBounds(*placed.actor, 7, "m").Min.z, 0);
}

TEST(ModelFittingTest, AModelWithoutHeightOrVerticesIsRefusedByName) {
    // The box is 2 wide along x and y but has both z limits at 3, so only the missing height can
    // cause the refusal.
    TPlacedModel flat({-1, -1, 3}, {1, 1, 3});
    try {
        FitToHeight(FrameBounds(*flat.actor, 0, "flat.md2"), 2, -1, "flat.md2");
        FAIL() << "a flat model was fitted";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("\"flat.md2\": the model has no height"), std::string::npos)
            << error.what();
    }
    TGLActor empty;
    try {
        FrameBounds(empty, 0, "empty.3ds");
        FAIL() << "an empty model has bounds";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("\"empty.3ds\": the model has no vertices"), std::string::npos)
            << error.what();
    }
}

TEST(ModelFittingTest, TheBuiltInHeightsAreThoseOfTheProgramsOwnModels) {
    TempDirectory folder;
    WriteDataFile(folder.path(), kCharacterModelFileName, CharacterModelFile().Make());
    WriteDataFile(folder.path(), "mushroom.3ds", MushroomFile().Make());

    TGLActor character;
    character.LoadFromFile((folder / kCharacterModelFileName).string());
    // The next line measures the start frame of animation 0, so this must be the standing pose for
    // the height to mean anything.
    ASSERT_EQ(character.Animations().Items(0).Name(), "stand");
    const TModelBounds stand = FrameBounds(character, character.Animations().Items(0).StartFrame(), "waste.md2");
    EXPECT_NEAR((stand.Max.z - stand.Min.z) * 0.04, kBuiltInCharacterHeight, 0.005);

    TGLFreeForm mushroom;
    mushroom.LoadFromFile((folder / "mushroom.3ds").string());
    const TModelBounds cap = FrameBounds(mushroom, 0, "mushroom.3ds");
    // 0.028 is the z scale the game gives its mushroom master, so a change to the model, that
    // scale or the constant has to be matched in the others.
    EXPECT_NEAR((cap.Max.z - cap.Min.z) * 0.028, kBuiltInMushroomHeight, 0.005);
}
