// The character through glTF and back: veldt-model writes waste.md2 with its
// animation list as waste.glb, and the glTF reader gives an actor with the
// same animations whose every frame holds the MD2 reader's vertices.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "animation/GLActor.h"

namespace {

// The command goes through the shell, which is what makes the output redirections in the callers
// work. Any status other than 0 is a failure that prints the command.
void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Each corner of each triangle of the first mesh object, in drawing order.
std::vector<TAffineVector> Corners(const TGLActor& actor) {
    // Replaces indices by the positions they refer to, so two models compare equal even if they
    // share or number their vertices differently. A face group of another type makes the reference
    // cast throw.
    std::vector<TAffineVector> corners;
    for (const auto& object : actor.MeshObjects())
        for (const auto& group : object->FaceGroups()) {
            const auto& indices = dynamic_cast<const TFGVertexIndexList&>(*group).VertexIndices();
            for (int i = 0; i < indices.Count(); ++i) corners.push_back(object->Vertices()[indices[i]]);
        }
    return corners;
}

TEST(GltfActorRoundTrip, GivesTheMd2AnimationsAndFramesBack) {
    TempDirectory folder;
    const std::string data = folder.path().string();
    // Has to run first: it writes the model and the animation list that the second command and the
    // MD2 actor read.
    RunTool(std::string(VELDT_ASSETS) + " --output " + data + " > /dev/null");
    const std::string glb = data + "/waste.glb";
    RunTool(std::string(VELDT_MODEL) + " " + data + "/waste.md2 --actor --aaf " + data +
            "/Quake2Animations.aaf --summary --gltf " + glb + " > /dev/null");

    TGLActor md2;
    md2.LoadFromFile(data + "/waste.md2");
    md2.Animations().LoadFromFile(data + "/Quake2Animations.aaf");
    TGLActor gltf;
    gltf.LoadFromFile(glb);

    // Animations are then compared by position, so the export must keep their order as well as
    // their number.
    ASSERT_EQ(gltf.Animations().Count(), md2.Animations().Count());
    for (int a = 0; a < md2.Animations().Count(); ++a) {
        const TActorAnimation& expected = md2.Animations().Items(a);
        const TActorAnimation& read = gltf.Animations().Items(a);
        EXPECT_EQ(read.Name(), expected.Name());
        EXPECT_EQ(read.StartFrame(), expected.StartFrame()) << expected.Name();
        EXPECT_EQ(read.EndFrame(), expected.EndFrame()) << expected.Name();
        EXPECT_EQ(read.Reference(), aarSkeleton);
    }
    const int frames = md2.FrameCount();
    // Set before the frame count is asked for, so that the count compared is the one under the
    // skeleton reference.
    gltf.SetReference(aarSkeleton);
    ASSERT_EQ(gltf.FrameCount(), frames);
    float worst = 0;
    for (int f = 0; f < frames; ++f) {
        // Both actors are put into frame f before their corners are copied out, as Corners reads
        // the vertices as they currently stand.
        md2.MeshObjects().MorphTo(f);
        gltf.PoseSkeletonFrame(f);
        const std::vector<TAffineVector> expected = Corners(md2), read = Corners(gltf);
        // Guards the loop, which indexes both lists by the size of one.
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t c = 0; c < read.size(); ++c)
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(read[c][k] - expected[c][k]));
    }
    EXPECT_LE(worst, 1e-5f) << "the largest difference of a vertex over all frames";
}

}  // namespace
