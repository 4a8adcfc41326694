// Our own mesh file: a model of every kind survives a save and a reload
// exactly, and a damaged file is refused without touching the mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "MD2Writer.h"
#include "TempDirectory.h"
#include "models/GLVectorFileObjects.h"

namespace {

// Every mesh object kind, face-group kind, mode and per-vertex list.
void FillEveryKind(TGLBaseMesh& mesh) {
    // The lists differ in length on purpose, two vertices but one normal, so each must be stored
    // with its own count. Values such as 1e-30 and -0.0 would be lost by rounding or by writing
    // short decimals.
    auto& plain = mesh.MeshObjects().Add<TMeshObject>();
    plain.SetName("plain é");
    plain.SetMode(mmTriangleStrip);
    plain.SetVisible(false);
    plain.SetRenderingOptions(moroGroupByMaterial);
    plain.Vertices().Add(1.5f, -2, 1e-30f);
    plain.Vertices().Add(-0.0f, 3.25f, 7);
    plain.Normals().Add(0, 0, 1);
    plain.TexCoords().Add(0.1f, 0.2f, 0);
    plain.LightMapTexCoords().Add(0.3f, 0.4f);
    plain.Colors().Add(1, 0.5f, 0.25f, 1);
    auto& byIndex = plain.FaceGroups().Add<TFGVertexIndexList>();
    byIndex.SetMode(fgTriangleFan);
    byIndex.SetMaterialName("Rock");
    byIndex.SetLightMapIndex(2);
    byIndex.Add(1);
    auto& separate = plain.FaceGroups().Add<TFGVertexNormalTexIndexList>();
    separate.SetMode(fgFlatTriangles);
    separate.VertexIndices().Add(0, 1, 0);
    separate.NormalIndices().Add(0, 0, 0);
    auto& corners = plain.FaceGroups().Add<TFGIndexTexCoordList>();
    corners.Add(0, 0.5f, -0.25f);

    auto& morphable = mesh.MeshObjects().Add<TMorphableMeshObject>();
    morphable.SetMode(mmFaceGroups);
    // Names and positions differ from target to target, so a reload that mixed up their order
    // would show.
    for (int i = 0; i < 3; ++i) {
        TMeshMorphTarget& target = morphable.MorphTargets().Add();
        target.SetName("Frame" + std::to_string(i));
        target.Vertices().Add(static_cast<float>(i), 0.1f * i, -1);
        target.Normals().Add(0, 1, 0);
    }
    // Hiding one target of three shows that the flag is kept for each target and not for the
    // object as a whole.
    morphable.MorphTargets()[2].SetVisible(false);
}

// The .sgm extension selects the writer; the bytes stay in memory and no file is made.
std::string Save(TGLBaseMesh& mesh) {
    std::ostringstream out;
    mesh.SaveToStream("m.sgm", out);
    return out.str();
}

// The name selects the reader and also appears in its error messages, which the damaged-file test
// relies on.
void Load(TGLBaseMesh& mesh, const std::string& bytes) {
    std::istringstream in(bytes);
    mesh.LoadFromStream("m.sgm", in);
}

}  // namespace

TEST(SGMFile, EveryKindReadsBackExactly) {
    TGLFreeForm original;
    FillEveryKind(original);
    const std::string saved = Save(original);
    TGLFreeForm reloaded;
    Load(reloaded, saved);
    // The writer writes everything the model holds, so writing the reloaded
    // model again gives the same bytes; and a few fields are checked directly.
    EXPECT_EQ(Save(reloaded), saved);
    ASSERT_EQ(reloaded.MeshObjects().Count(), 2);
    const TMeshObject& plain = reloaded.MeshObjects()[0];
    EXPECT_STREQ(plain.ClassName(), "TMeshObject");
    EXPECT_EQ(plain.Name(), "plain é");
    EXPECT_FALSE(plain.Visible());
    EXPECT_EQ(plain.Mode(), mmTriangleStrip);
    EXPECT_EQ(plain.Vertices()[0].z, 1e-30f);
    // Negative zero compares equal to zero, so an ordinary comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(plain.Vertices()[1].x));
    EXPECT_EQ(plain.Colors()[0], VectorMake(1, 0.5f, 0.25f, 1));
    EXPECT_STREQ(plain.FaceGroups()[1].ClassName(), "TFGVertexNormalTexIndexList");
    EXPECT_EQ(plain.FaceGroups()[0].MaterialName(), "Rock");
    EXPECT_EQ(plain.FaceGroups()[0].LightMapIndex(), 2);
    const auto& morphable = dynamic_cast<const TMorphableMeshObject&>(reloaded.MeshObjects()[1]);
    EXPECT_EQ(morphable.MorphTargets().Count(), 3);
    EXPECT_EQ(morphable.MorphTargets()[2].Name(), "Frame2");
    EXPECT_FALSE(morphable.MorphTargets()[2].Visible());
}

TEST(SGMFile, AnMD2ModelSavedAsSgmReloadsIdentical) {
    TGLFreeForm fromMD2;
    std::istringstream md2(MakeMD2(SmallMD2({"stand01", "stand02", "run1"})));
    fromMD2.LoadFromStream("c.md2", md2);
    const std::string saved = Save(fromMD2);
    TGLFreeForm fromSgm;
    Load(fromSgm, saved);
    const auto& a = dynamic_cast<const TMorphableMeshObject&>(fromMD2.MeshObjects()[0]);
    const auto& b = dynamic_cast<const TMorphableMeshObject&>(fromSgm.MeshObjects()[0]);
    // Stops the test here if the counts differ, since the loop uses the first model's count to
    // index both.
    ASSERT_EQ(b.MorphTargets().Count(), a.MorphTargets().Count());
    for (int i = 0; i < a.MorphTargets().Count(); ++i) {
        EXPECT_TRUE(std::equal(a.MorphTargets()[i].Vertices().begin(), a.MorphTargets()[i].Vertices().end(),
                               b.MorphTargets()[i].Vertices().begin()));
        EXPECT_TRUE(std::equal(a.MorphTargets()[i].Normals().begin(), a.MorphTargets()[i].Normals().end(),
                               b.MorphTargets()[i].Normals().begin()));
    }
    const auto& ga = dynamic_cast<const TFGIndexTexCoordList&>(a.FaceGroups()[0]);
    const auto& gb = dynamic_cast<const TFGIndexTexCoordList&>(b.FaceGroups()[0]);
    EXPECT_TRUE(std::equal(ga.TexCoords().begin(), ga.TexCoords().end(), gb.TexCoords().begin()));
    // Comparing the saved bytes also covers what is not compared above, such as names, modes and
    // materials.
    EXPECT_EQ(Save(fromSgm), saved);
}

TEST(SGMFile, EveryTruncationIsRefusedAndLeavesTheMeshEmpty) {
    TGLFreeForm original;
    FillEveryKind(original);
    const std::string saved = Save(original);
    // Runs from the empty file to one byte short of the whole, so the cut falls inside every field
    // and on every boundary between fields.
    for (std::size_t size = 0; size < saved.size(); ++size) {
        // A new mesh for each cut, so an empty result can't be left over from an earlier round.
        TGLFreeForm mesh;
        EXPECT_THROW(Load(mesh, saved.substr(0, size)), EInvalidModelData) << "cut at " << size;
        EXPECT_EQ(mesh.MeshObjects().Count(), 0);
    }
}

TEST(SGMFile, RefusesForeignDamagedAndOverlongFiles) {
    TGLFreeForm original;
    FillEveryKind(original);
    const std::string saved = Save(original);
    // Overwrites four bytes of a good file and leaves the rest valid, so the refusal comes from
    // that one field. Offset 4 holds the version, 8 the number of mesh objects and 12 the kind of
    // the first object.
    const auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::string copy = saved;
        std::memcpy(copy.data() + offset, &value, sizeof(value));
        return copy;
    };
    struct Case {
        std::string file;
        std::string message;
    };
    // A count is checked against the bytes that remain: 1000 objects at a minimum of 35 bytes each
    // need 35000, more than this file has. The last case is a complete file with one byte too
    // many, which is refused as well.
    const Case cases[] = {
        {"MD2?" + saved.substr(4), "no VSGM signature"},
        {patched(4, 2), "version 2 is not supported"},
        {patched(8, 0xffffffff), "mesh objects: count 4294967295 is too large"},
        {patched(8, 1000), "mesh objects: needs 35000 bytes"},
        {patched(12, 7), "mesh object 0: kind 7 is not valid"},
        {saved + "x", "1 bytes follow the last mesh object"},
    };
    for (const Case& c : cases) {
        TGLFreeForm mesh;
        try {
            Load(mesh, c.file);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const EInvalidModelData& e) {
            // The message has to name the file as well as give the reason.
            EXPECT_NE(std::string(e.what()).find("Invalid SGM file \"m.sgm\": "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(mesh.MeshObjects().Count(), 0);
    }
}

TEST(SGMFile, SaveToFileWritesAFileLoadFromFileReadsBackAndAFailedSaveLeavesNoFile) {
    TempDirectory folder;
    TGLFreeForm original;
    FillEveryKind(original);
    // The upper-case extension must work for both saving and loading.
    original.SaveToFile((folder / "model.SGM").string());
    TGLFreeForm reloaded;
    reloaded.LoadFromFile((folder / "model.SGM").string());
    EXPECT_EQ(Save(reloaded), Save(original));

    // The two failures differ: MD2 is a known format without a writer, while .xyz is not known at
    // all.
    EXPECT_THROW(original.SaveToFile((folder / "model.md2").string()), Exception);
    EXPECT_THROW(original.SaveToFile((folder / "model.xyz").string()), EInvalidVectorFile);
    // Counts the folder's entries. A save that created its file before finding out that it can't
    // write would leave an empty one behind and make this 2 or more.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "only model.SGM";
}
