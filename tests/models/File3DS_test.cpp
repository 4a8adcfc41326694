/*
 * Builds small 3DS files in memory and checks how TFile3DS reads them. Fixtures are written to a
 * string stream, loading turns the stream into a tree of chunks, and the tree is compared as text.
 * Chunk contents are decoded later, through ReadChunkData or the Objects and Materials accessors,
 * so the error helper goes through both stages. The remaining tests cover releasing data, other
 * top tags, damaged sizes and counts, extra data entries and keyframe parent names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Chunk3DS.h"
#include "models/File3DS.h"

namespace {

// The tags of a tree, depth first, with children in brackets.
std::string TreeOf(const TChunkNode3DS* chunk) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%04X", chunk->tag);
    std::string text = tag;
    if (chunk->children) {
        text += "[";
        // Children form a linked list through sibling, so the recursion goes one level deeper per
        // child while this loop walks across.
        for (const TChunkNode3DS* child = chunk->children; child; child = child->sibling) {
            if (child != chunk->children) text += " ";
            text += TreeOf(child);
        }
        text += "]";
    }
    return text;
}

// Loading again into the same file object replaces its tree, which lets one test load several
// fixtures in turn.
std::string Load(TFile3DS& file, const Chunk3DS& top) {
    std::istringstream stream = top.Stream();
    file.LoadFromStream(stream);
    return TreeOf(file.TopChunk());
}

std::string ErrorOf(const std::string& bytes) {
    TFile3DS file;
    std::istringstream stream(bytes);
    try {
        file.LoadFromStream(stream);
        // Loading leaves vertex data undecoded. Asking for the meshes and materials decodes them,
        // so a vertex count too large for its chunk comes out here at the latest.
        file.Objects().MeshCount();
        for (int i = 0; i < file.Objects().MeshCount(); ++i) file.Objects().Mesh(i);
        for (int i = 0; i < file.Materials().Count(); ++i) file.Materials().Material(i);
    } catch (const E3DSError& error) {
        // The prefix separates E3DSError from other exceptions, such as the plain "Stream read
        // error" of input that ends early.
        return std::string("E3DSError: ") + error.what();
    } catch (const Exception& error) {
        return error.what();
    }
    return "";
}

const std::string kInvalid = std::string("E3DSError: ") + Messages3DS::kInvalidChunk;

Chunk3DS Cube(std::vector<Chunk3DS> faceChildren = {}) {
    Chunk3DS faces = FaceList3DS(CubeFaces3DS());
    for (const Chunk3DS& child : faceChildren) faces.Add(child);
    return File3DSOf({NamedMesh3DS("Cube", {VertexList3DS(CubeVertices3DS()), faces})});
}

}  // namespace

TEST(File3DS, ChunkTreeFollowsTheFile) {
    TFile3DS file;
    EXPECT_EQ(Load(file, File3DSOf({NamedMesh3DS("Box", {})})), "4D4D[3D3D[4000[4100]]]");

    // The face list's 12 faces (2 + 96 bytes) are skipped; its children are read.
    Chunk3DS cube = Cube({MaterialGroup3DS("Wood", {0, 1}), Smoothing3DS(std::vector<std::uint32_t>(12, 1))});
    EXPECT_EQ(Load(file, cube), "4D4D[3D3D[4000[4100[4110 4120[4130 4150]]]]]");
    // Down from 4D4D through 3D3D, 4000 and 4100 to the vertex list 4110, whose sibling is the
    // face list 4120.
    const TChunkNode3DS* faceList = file.TopChunk()->children->children->children->children->sibling;
    EXPECT_EQ(faceList->children->position, faceList->position + 6 + 2 + 96);

    // A tag no table lists is skipped whole: chunk-like content stays unread.
    Chunk3DS unknown = Chunk3DS(0x1234).Add(Chunk3DS(0x3D3D));
    EXPECT_EQ(Load(file, Chunk3DS(0x4D4D).Add(unknown).Add(Chunk3DS(0x3D3D))), "4D4D[1234 3D3D]");
}

TEST(File3DS, DataIsDecodedOnDemandAndReleased) {
    TFile3DS file;
    Load(file, Cube());
    TChunkNode3DS* vertices = TFile3DS::FindChunk(file.TopChunk(), 0x4110);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->data, nullptr);
    file.ReadChunkData(vertices);
    const auto* points = vertices->DataAs<std::vector<TAffineVector>>();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->size(), 8u);
    EXPECT_EQ((*points)[6], AffineVectorMake(1, 1, 1));
    // points refers to the data freed here, so it must not be used afterwards.
    file.FreeChunkData(vertices);
    EXPECT_EQ(vertices->data, nullptr);
    EXPECT_EQ(TFile3DS::FindChunk(file.TopChunk(), 0x4150), nullptr);
    EXPECT_EQ(TFile3DS::FindSibling(file.TopChunk()->children, 0x4000), nullptr);  // no descent
}

TEST(File3DS, AnotherTopTagGivesAnEmptyDatabase) {
    TFile3DS file;
    EXPECT_EQ(Load(file, Chunk3DS(0x1234).Add(Chunk3DS(0x3D3D))), "1234");
    EXPECT_EQ(file.Objects().MeshCount(), 0);
    // Without a database even index 0 is out of range, and gives null instead of an exception.
    EXPECT_EQ(file.Objects().Mesh(0), nullptr);
    EXPECT_EQ(file.Materials().Count(), 0);
}

TEST(File3DS, MalformedFilesAreRejected) {
    const std::string cube = Cube().Bytes();
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    std::string nested = Chunk3DS(0x4100).Bytes();
    // Each pass wraps the bytes so far in one more chunk with a correct size, so only the depth
    // can be rejected: 102 levels with the top chunk and the 4100 inside.
    for (int i = 0; i < 100; ++i) nested = Chunk3DS(0x3D3D).Raw(nested.data(), nested.size()).Bytes();
    // The count promises 1000 vertices, 12000 bytes, but one vertex of 12 bytes follows.
    const std::string tooManyVertices =
        File3DSOf({NamedMesh3DS("M", {Chunk3DS(0x4110).U16(1000).F32(0).F32(0).F32(0)})}).Bytes();
    const std::string tooManyFaces = File3DSOf({NamedMesh3DS("M", {Chunk3DS(0x4120).U16(500).U16(0)})}).Bytes();
    const std::string nameWithoutEnd = File3DSOf({Chunk3DS(0x4000).Raw("abc", 3)}).Bytes();
    const std::vector<Case> cases = {
        {"empty file", "", "Stream read error"},
        {"half a header", cube.substr(0, 4), "Stream read error"},
        {"top chunk larger than the file", Chunk3DS(0x4D4D).Add(Chunk3DS(0x3D3D)).ForceSize(1000).Bytes(),
         "Stream read error"},
        {"truncated file", cube.substr(0, cube.size() - 10), kInvalid},
        {"child smaller than its header", Chunk3DS(0x4D4D).Add(Chunk3DS(0x3D3D).ForceSize(2)).Bytes(), kInvalid},
        {"top smaller than its header", Chunk3DS(0x4D4D).ForceSize(0).Bytes(), kInvalid},
        {"child past its parent",
         Chunk3DS(0x4D4D)
             .Add(Chunk3DS(0x3D3D).Add(Chunk3DS(0x4000).Str("x").ForceSize(40)))
             .Add(Chunk3DS(0x0002).U32(3))
             .Bytes(),
         kInvalid},
        {"nesting without end", Chunk3DS(0x4D4D).Raw(nested.data(), nested.size()).Bytes(), kInvalid},
        {"vertex count beyond the chunk", tooManyVertices, kInvalid},
        {"face count beyond the chunk", tooManyFaces, kInvalid},
        {"name without its end", nameWithoutEnd, kInvalid},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.bytes), c.error) << c.what;
    // The undamaged cube loads, so the rejections above come from the damage and not from the
    // fixture.
    EXPECT_EQ(ErrorOf(cube), "");
}

TEST(File3DS, ExtraDataEntries) {
    Chunk3DS entry(0x8001);
    entry.Add(Chunk3DS(0x8002).U32(7));
    entry.Add(Chunk3DS(0x8003).U32(1).ForceSize(200));  // past the entry: dropped, reading goes on after its header
    entry.U32(0);                                       // read as the dropped chunk's content, tag 0 ends the entry
    entry.Add(Chunk3DS(0x8004));
    TFile3DS file;
    // 8004 is absent because reading the entry stopped before it, yet 3D3D is found: the damage
    // stays inside its entry.
    EXPECT_EQ(Load(file, Chunk3DS(0x4D4D).Add(Chunk3DS(0x8000).Add(entry)).Add(Chunk3DS(0x3D3D))),
              "4D4D[8000[8001[8002]] 3D3D]");
    TChunkNode3DS* raw = TFile3DS::FindChunk(file.TopChunk(), 0x8001);
    file.ReadChunkData(raw);
    ASSERT_NE(raw->DataAs<TRawData3DS>(), nullptr);
    // Raw data is the whole content after the 6-byte header, dropped chunks included.
    EXPECT_EQ(raw->DataAs<TRawData3DS>()->size(), raw->size - 6u);
}

TEST(File3DS, KeyframeNodesGetTheirParentNames) {
    auto node = [](std::uint16_t tag, const std::string& name, std::int16_t parent, int id,
                   const std::string& instance) {
        Chunk3DS chunk(tag);
        chunk.Add(Chunk3DS(0xB030).U16(static_cast<std::uint16_t>(id)));
        // A parent of -1, stored as 0xFFFF, means no parent; other values refer to a node by
        // number, so Arm's 0 is Body.
        chunk.Add(Chunk3DS(0xB010).Str(name).U16(0).U16(0).U16(static_cast<std::uint16_t>(parent)));
        if (!instance.empty()) chunk.Add(Chunk3DS(0xB011).Str(instance));
        return chunk;
    };
    Chunk3DS keyframer(0xB000);
    keyframer.Add(node(0xB002, "Body", -1, 0, "left"));
    keyframer.Add(node(0xB002, "Arm", 0, 1, ""));
    keyframer.Add(node(0xB002, "Hand", 1, 2, ""));
    TFile3DS file;
    Load(file, File3DSOf({}).Add(keyframer));
    std::vector<std::string> parents;
    TChunkNode3DS* kf = TFile3DS::FindChunk(file.TopChunk(), 0xB000);
    for (TChunkNode3DS* n = kf->children; n; n = n->sibling) {
        // The fixture never writes 80F0: the reader adds it on loading, with the parent's name
        // and, after a dot, its instance. Body has none although later siblings do, so the search
        // stays below n.
        TChunkNode3DS* name = TFile3DS::FindChunk(n, 0x80F0);
        const std::string* value = name ? name->DataAs<std::string>() : nullptr;
        parents.push_back(value ? *value : "-");
    }
    EXPECT_EQ(parents, (std::vector<std::string>{"-", "Body.left", "Arm"}));
}
