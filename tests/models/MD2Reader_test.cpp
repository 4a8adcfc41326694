// The MD2 reader: what it builds from a file, the animation names it derives
// from frame names, and its refusal of malformed or truncated files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "MD2Writer.h"
#include "models/FileMD2.h"
#include "models/GLFileMD2.h"
#include "models/GLVectorFileObjects.h"

namespace {

// Goes through TFileMD2 directly, with no mesh involved, so the name derivation is checked on its
// own. The result is returned by value and outlives the local file object.
std::vector<FrameNameEntry> NamesOf(const std::vector<std::string>& frameNames) {
    TFileMD2 file;
    std::istringstream stream(MakeMD2(SmallMD2(frameNames)));
    file.LoadFromStream(stream);
    return file.AnimationNames();
}

// Stands in for a mesh that takes animations: it overrides the hook the loader calls and records
// what arrives, including how many morph targets exist at that moment, which could not be told
// after loading.
class AnimatedMesh : public TGLBaseMesh {
public:
    void FillAnimationsFromFrameNames(const std::vector<FrameNameEntry>& entries, int frameCount) override {
        names = entries;
        frames = frameCount;
        targetsSeen = MeshObjects().MorphTargetCount();
    }
    std::vector<FrameNameEntry> names;
    // -1 marks a hook that was not called, which a call for a file with 0 frames must stay
    // distinguishable from.
    int frames = -1;
    int targetsSeen = -1;
};

// Turns a thrown Exception into its text so that tests can search it. Another exception type
// passes through and fails the test, and a normal return gives a text that contains none of the
// expected fragments.
std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace

TEST(MD2Reader, BuildsOneMorphableObjectWithReversedCornersAndPerFrameTargets) {
    TGLFreeForm mesh;
    std::istringstream stream(MakeMD2(SmallMD2({"stand01", "stand02"})));
    mesh.LoadFromStream("models/Char.md2", stream);

    ASSERT_EQ(mesh.MeshObjects().Count(), 1);
    // The cast is to a reference, so an object of another class throws std::bad_cast and fails the
    // test here.
    auto& object = dynamic_cast<TMorphableMeshObject&>(mesh.MeshObjects()[0]);
    EXPECT_EQ(object.Name(), "");
    EXPECT_EQ(object.Mode(), mmFaceGroups);
    ASSERT_EQ(object.FaceGroups().Count(), 1);
    auto& group = dynamic_cast<TFGIndexTexCoordList&>(object.FaceGroups()[0]);
    EXPECT_EQ(group.Mode(), fgTriangles);
    EXPECT_EQ(group.MaterialName(), "");
    // Triangle (0, 1, 2) with texture coordinates (0,0), (32,64), (256,0) on a 256 x 256 skin.
    const std::vector<int> expectedIndices = {2, 1, 0, 3, 2, 0};
    EXPECT_EQ(std::vector<int>(group.VertexIndices().begin(), group.VertexIndices().end()), expectedIndices);
    // Texture coordinates follow the same reversal as the indices, so entry 0 belongs to the
    // triangle's third corner. They are divided by the skin size and t is negated: (256, 0) gives
    // (1, -0), and (32, 64) gives (32/256, -64/256) = (0.125, -0.25).
    EXPECT_EQ(group.TexCoords()[0], AffineVectorMake(1, -0.0f, 0));
    EXPECT_EQ(group.TexCoords()[1], AffineVectorMake(0.125f, -0.25f, 0));
    EXPECT_EQ(group.TexCoords()[2], AffineVectorMake(0, -0.0f, 0));
    EXPECT_EQ(object.TriangleCount(), 2);

    ASSERT_EQ(object.MorphTargets().Count(), 2);
    // Target names come from the frame's index; the file's own names here are "stand01" and
    // "stand02".
    EXPECT_EQ(object.MorphTargets()[0].Name(), "Frame0");
    EXPECT_EQ(object.MorphTargets()[1].Name(), "Frame1");
    // Frame 1's vertex 1 is bytes (11, 0, 0) x scale (0.5, 0.25, 2) + translate (-1, 3, 0.5).
    EXPECT_EQ(object.MorphTargets()[1].Vertices()[1], AffineVectorMake(4.5f, 3, 0.5f));
    for (const auto& target : object.MorphTargets()) {
        ASSERT_EQ(target->Normals().Count(), 4);
        // The corners are reversed, so the quad in the xy plane faces -z.
        for (const TAffineVector& n : target->Normals()) EXPECT_EQ(n, AffineVectorMake(0, 0, -1));
    }
    // The object shows frame 0.
    EXPECT_EQ(object.Vertices()[0], AffineVectorMake(-1, 3, 0.5f));
    EXPECT_EQ(object.Normals().Count(), 4);
}

TEST(MD2Reader, FrameNamesGiveAnimationNamesInOrderOfFirstAppearance) {
    struct Case {
        std::vector<std::string> frames;
        std::vector<std::pair<std::string, int>> expected;
    };
    std::vector<std::string> standRun;
    // One-digit numbers are padded, giving stand01 to stand40 as frames 0 to 39, so run1 is frame
    // 40, the first frame expected for "run".
    for (int i = 1; i <= 40; ++i) standRun.push_back((i < 10 ? "stand0" : "stand") + std::to_string(i));
    for (int i = 1; i <= 6; ++i) standRun.push_back("run" + std::to_string(i));
    // The last character is dropped whatever it is, so "pain" becomes "pai"; a two-digit ending
    // loses both digits. Names are compared without regard to case and the first spelling is kept,
    // so "Stand01" and "stand02" make one entry, "Stand".
    const Case cases[] = {
        {standRun, {{"stand", 0}, {"run", 40}}},
        {{"Stand01", "stand02"}, {{"Stand", 0}}},
        {{"pain"}, {{"pai", 0}}},
        {{" \tjump3 \x01", "x"}, {{"jump", 0}, {"", 1}}},  // trimmed first; one character leaves nothing
        {{"a01", "b01", "A02"}, {{"a", 0}, {"b", 1}}},     // a name that comes back adds nothing
        {{"exactlysixteen01"}, {{"exactlysixteen", 0}}},   // a name filling all 16 bytes, no NUL
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> got;
        for (const FrameNameEntry& e : NamesOf(c.frames)) got.emplace_back(e.Name, e.FirstFrame);
        // The empty case has no first name, and indexing an empty vector would be undefined.
        EXPECT_EQ(got, c.expected) << "first frame name: " << (c.frames.empty() ? "(none)" : c.frames[0]);
    }
}

TEST(MD2Reader, HandsTheAnimationNamesToTheMeshAfterTheTargetsExist) {
    AnimatedMesh mesh;
    std::istringstream stream(MakeMD2(SmallMD2({"stand01", "stand02", "run1"})));
    mesh.LoadFromStream("a.md2", stream);
    ASSERT_EQ(mesh.names.size(), 2u);
    EXPECT_EQ(mesh.names[1].Name, "run");
    // Frame numbers count from 0 over the whole file: two stand frames come first, so "run" starts
    // at 2.
    EXPECT_EQ(mesh.names[1].FirstFrame, 2);
    EXPECT_EQ(mesh.frames, 3);
    EXPECT_EQ(mesh.targetsSeen, 3) << "the frame-range clamping needs the targets in place";
}

TEST(MD2Reader, ZeroFramesGiveAnObjectWithoutTargetsOrVertices) {
    AnimatedMesh mesh;
    std::istringstream stream(MakeMD2(SmallMD2({})));
    mesh.LoadFromStream("empty.md2", stream);
    ASSERT_EQ(mesh.MeshObjects().Count(), 1);
    auto& object = dynamic_cast<TMorphableMeshObject&>(mesh.MeshObjects()[0]);
    EXPECT_EQ(object.MorphTargets().Count(), 0);
    EXPECT_EQ(object.Vertices().Count(), 0);
    EXPECT_TRUE(mesh.names.empty());
    // 0 rather than the initial -1 shows that the hook is called even when there are no frames to
    // name.
    EXPECT_EQ(mesh.frames, 0);
}

TEST(MD2Reader, FramesWithoutTrianglesOrWithoutVerticesLoadAndBlend) {
    // Frames whose vertices no triangle uses, and frames without vertices:
    // nothing to build normals from, nothing to draw, but the frames blend.
    for (const bool withVertices : {true, false}) {
        SCOPED_TRACE(withVertices ? "vertices, no triangles" : "no vertices, no triangles");
        MD2Fixture fixture = SmallMD2({"stand01", "stand02"});
        fixture.triangles.clear();
        if (!withVertices) {
            for (MD2FrameFixture& frame : fixture.frames) frame.vertices.clear();
            // The vertex count is a separate field of the fixture and has to agree with the
            // emptied frames.
            fixture.vertexCount = 0;
        }
        TGLFreeForm mesh;
        std::istringstream stream(MakeMD2(fixture));
        mesh.LoadFromStream("bare.md2", stream);
        TMeshObjectList& objects = mesh.MeshObjects();
        ASSERT_EQ(objects.MorphTargetCount(), 2);
        EXPECT_EQ(objects.TriangleCount(), 0);
        // Blending halfway between the two targets must cope with empty vertex lists, and must
        // leave as many normals as vertices although no triangle contributed to them.
        objects.Lerp(0, 1, 0.5f);
        const auto& object = dynamic_cast<const TMorphableMeshObject&>(objects[0]);
        EXPECT_EQ(object.Vertices().Count(), withVertices ? 4 : 0);
        EXPECT_EQ(object.Normals().Count(), withVertices ? 4 : 0);
    }
}

TEST(MD2Reader, RejectsMalformedAndTruncatedFilesSayingWhatIsWrong) {
    // The cuts below rely on this layout: 68 bytes of header, 64 for one skin name, 16 for four
    // texture coordinates, 24 for two triangles and 112 for two frames of 56 bytes, 284 in all.
    const std::string good = MakeMD2(SmallMD2({"a01", "a02"}));
    MD2Fixture badVertex = SmallMD2({"a01"});
    // Entries 0 to 2 of a triangle are vertex indices and 3 to 5 texture-coordinate indices. 4 is
    // the first value past the four vertices, so it tests the exact limit.
    badVertex.triangles[1][2] = 4;
    MD2Fixture negativeVertex = SmallMD2({"a01"});
    negativeVertex.triangles[0][0] = -1;
    MD2Fixture badTexCoord = SmallMD2({"a01"});
    badTexCoord.triangles[0][4] = 9;
    struct Case {
        std::string file;
        // Only a fragment of the message, looked up with find, so a case can leave out the rest of
        // the wording.
        std::string message;
    };
    // Sizes must be computed in more than 32 bits: 0x40000000 triangles of 12 bytes are
    // 12884901888 bytes, which would wrap to 0. The identifier is little-endian, so 0x0a0d5049 is
    // stored as 49 50 0D 0A, "IP" and a line break. A frame needs 40 bytes plus 4 per vertex: 56
    // for four vertices, so 40 is too small. With the count lowered to 3, 56 is still enough, and
    // the error comes from the index check instead.
    const Case cases[] = {
        {good.substr(0, 40), "file ends early: header: 68 bytes expected, 40 present"},
        // A text file given the extension: its first bytes are not the identifier.
        {"frame size and other words of a text that is long enough to fill an MD2 header\r\n",
         "not an MD2 file: it begins with \"fram\", not \"IDP2\""},
        {WithHeaderField(good, md2Identifier, 0x0a0d5049), "it begins with \"IP\\x0D\\x0A\", not \"IDP2\""},
        {WithHeaderField(good, md2Version, 7), "MD2 version 7 is not supported (only 8)"},
        {good.substr(0, 68 + 30), "skin names: 64 bytes expected, 30 present"},
        {good.substr(0, 68 + 64 + 10), "texture coordinates: 16 bytes expected, 10 present"},
        {good.substr(0, 68 + 64 + 16 + 13), "triangles: 24 bytes expected, 13 present"},
        {good.substr(0, good.size() - 1), "2 frames: 112 bytes expected, 111 present"},
        {WithHeaderField(good, md2NumFrames, 0x7fffffff), "2147483647 frames: "},
        {WithHeaderField(good, md2NumTriangles, 0x40000000), "triangles: 12884901888 bytes expected"},
        {WithHeaderField(good, md2NumSkins, -1), "negative skin count (-1)"},
        {WithHeaderField(good, md2NumVertices, -5), "negative vertex count (-5)"},
        {WithHeaderField(good, md2NumTexCoords, -2), "negative texture-coordinate count"},
        {WithHeaderField(good, md2NumTriangles, -1), "negative triangle count"},
        {WithHeaderField(good, md2NumFrames, -1), "negative frame count"},
        {WithHeaderField(good, md2FrameSize, 40), "frame size 40 is too small for 4 vertices"},
        {WithHeaderField(good, md2NumVertices, 3), "vertex index 3 is outside the 3 vertices"},
        {WithHeaderField(good, md2NumVertices, 100000), "frame size 56 is too small"},
        {WithHeaderField(good, md2SkinWidth, 0), "skin size 0 x 256"},
        {MakeMD2(badVertex), "triangle 1: vertex index 4 is outside the 4 vertices"},
        {MakeMD2(negativeVertex), "triangle 0: vertex index -1 is outside"},
        {MakeMD2(badTexCoord), "triangle 0: texture-coordinate index 9 is outside the 4 texture coordinates"},
    };
    for (const Case& c : cases) {
        // A fresh mesh for each case keeps the object count at the end free of earlier cases.
        TGLFreeForm mesh;
        std::istringstream stream(c.file);
        // The name serves the message only; the data comes from the stream.
        const std::string message = Message([&] { mesh.LoadFromStream("bad.md2", stream); });
        EXPECT_NE(message.find("Invalid MD2 file \"bad.md2\": "), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(mesh.MeshObjects().Count(), 0) << "nothing is handed over: " << c.message;
    }
}

TEST(MD2Reader, AcceptsLongerFrameRecordsAndIgnoresTheirExtraBytes) {
    MD2Fixture fixture = SmallMD2({"a01", "a02"});
    fixture.framePadding = 9000;  // beyond any fixed frame buffer
    TGLFreeForm padded, plain;
    std::istringstream paddedStream(MakeMD2(fixture)), plainStream(MakeMD2(SmallMD2({"a01", "a02"})));
    padded.LoadFromStream("p.md2", paddedStream);
    plain.LoadFromStream("q.md2", plainStream);
    auto& a = dynamic_cast<TMorphableMeshObject&>(padded.MeshObjects()[0]);
    auto& b = dynamic_cast<TMorphableMeshObject&>(plain.MeshObjects()[0]);
    // Compares the second frame on purpose: it is found only if the reader steps by the frame size
    // in the header. A step computed from the vertex count would land in the first frame's
    // padding.
    EXPECT_EQ(a.MorphTargets()[1].Vertices()[2], b.MorphTargets()[1].Vertices()[2]);
}

// Every MD2 model of Debian's assimp-testmodels package loads with plausible content.
TEST(MD2Reader, LoadsEveryMD2FileOfTheAssimpTestModels) {
    const std::filesystem::path folder = "/usr/share/assimp/models/MD2";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "assimp-testmodels is not installed (" << folder << " is missing)";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".md2") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        AnimatedMesh mesh;
        ASSERT_NO_THROW(mesh.LoadFromFile(entry.path().string()));
        ASSERT_EQ(mesh.MeshObjects().Count(), 1);
        auto& object = dynamic_cast<TMorphableMeshObject&>(mesh.MeshObjects()[0]);
        const int frames = object.MorphTargets().Count();
        EXPECT_GE(frames, 1);
        EXPECT_LE(frames, 1024);
        EXPECT_GT(object.Vertices().Count(), 2);
        EXPECT_GT(object.TriangleCount(), 0);
        // One frame is enough for an entry, since even a name that shortens to nothing is listed.
        EXPECT_FALSE(mesh.names.empty());
        EXPECT_EQ(mesh.frames, frames);
        int badNormals = 0;
        for (const auto& target : object.MorphTargets()) {
            EXPECT_EQ(target->Vertices().Count(), object.Vertices().Count());
            for (const TAffineVector& n : target->Normals()) {
                const float length = VectorLength(n);
                // Accepts unit length within 1e-4 or exactly zero. Infinite and NaN lengths fail
                // isfinite and are counted as bad; counting gives one failure per model instead of
                // one per normal.
                if (!(std::isfinite(length) && (std::fabs(length - 1) < 1e-4f || length == 0))) ++badNormals;
            }
        }
        EXPECT_EQ(badNormals, 0);
        const auto& group = dynamic_cast<const TFGIndexTexCoordList&>(object.FaceGroups()[0]);
        for (const int index : group.VertexIndices()) ASSERT_LT(index, object.Vertices().Count());
    }
    // Without this, a folder holding no .md2 file would pass with nothing checked.
    EXPECT_GT(files, 0);
}
