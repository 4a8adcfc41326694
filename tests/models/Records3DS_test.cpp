/*
 * Builds small 3DS chunk trees in memory, loads them and checks the mesh and material records read
 * from them. A file is loaded first, and its records are then asked for through Objects() and
 * Materials(), which turn chunks into records on request. A malformed mesh or material therefore
 * passes the load and raises its error when that record is read. Objects() can't be used before a
 * load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Chunk3DS.h"
#include "models/File3DS.h"

namespace {

// The stream is gone when this returns, while the records are read later, so loading has to take
// in all the data they need.
void Load(TFile3DS& file, const Chunk3DS& top) {
    std::istringstream stream = top.Stream();
    file.LoadFromStream(stream);
}

// Wraps the children in one material named "M" and reads it back. The record is returned as a copy
// because the file that owns it is destroyed here.
TMaterial3DS MaterialOf(const std::vector<Chunk3DS>& children) {
    TFile3DS file;
    Load(file, File3DSOf({Material3DSChunk("M", children)}));
    return *file.Materials().Material(0);
}

// Allows for rounding: a byte such as 51 becomes 51 / 255, which need not be the nearest float to
// 0.2.
bool Near(const TColorF3DS& c, float r, float g, float b) {
    return std::abs(c.r - r) < 1e-6f && std::abs(c.g - g) < 1e-6f && std::abs(c.b - b) < 1e-6f;
}

}  // namespace

TEST(Records3DS, MeshRecordAndFlags) {
    Chunk3DS faces = FaceList3DS(CubeFaces3DS());
    faces.Add(Chunk3DS(0x0002).U32(0));  // other children come first
    faces.Add(MaterialGroup3DS("Wood", {0, 1, 2}));
    faces.Add(MaterialGroup3DS("Iron", {3}));
    faces.Add(Smoothing3DS({1, 2, 4}));
    Chunk3DS texVerts(0x4140);
    texVerts.U16(2).F32(0.5f).F32(0.25f).F32(1).F32(0);
    Chunk3DS mesh = NamedMesh3DS("Cube", {VertexList3DS(CubeVertices3DS()), faces, texVerts});
    // The empty 0x4010 chunk works by its presence and marks the mesh as hidden.
    Chunk3DS hidden = NamedMesh3DS("Ghost", {VertexList3DS({{0, 0, 0}})}).Add(Chunk3DS(0x4010));
    // A light sits in the same kind of named object as a mesh. It is placed between the two meshes
    // to show that it is neither counted nor given an index, so Ghost is mesh 1.
    Chunk3DS light = Chunk3DS(0x4000).Str("Sun").Add(Chunk3DS(0x4600).F32(0).F32(0).F32(0));
    TFile3DS file;
    Load(file, File3DSOf({mesh, light, hidden}));

    ASSERT_EQ(file.Objects().MeshCount(), 2);
    const TMesh3DS* cube = file.Objects().Mesh(0);
    EXPECT_EQ(cube->name, "Cube");
    EXPECT_FALSE(cube->isHidden);
    EXPECT_EQ(cube->NVertices(), 8);
    EXPECT_EQ(cube->NFaces(), 12);
    EXPECT_EQ(cube->faceArray[11].v3, 7);
    ASSERT_EQ(cube->matArray.size(), 2u);
    EXPECT_EQ(cube->matArray[0].name, "Wood");
    EXPECT_EQ(cube->matArray[0].faces, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(cube->matArray[1].name, "Iron");
    EXPECT_EQ(cube->smoothArray, (std::vector<std::uint32_t>{1, 2, 4}));  // not compared with the face count
    ASSERT_EQ(cube->textArray.size(), 2u);
    EXPECT_EQ(cube->textArray[0].u, 0.5f);
    EXPECT_EQ(cube->textArray[0].v, 0.25f);
    EXPECT_EQ(cube->mapInfo.tileX, 1.0f);

    const TMesh3DS* ghost = file.Objects().Mesh(1);
    EXPECT_EQ(ghost->name, "Ghost");
    EXPECT_TRUE(ghost->isHidden);
    EXPECT_EQ(file.Objects().Mesh(1), ghost);  // cached

    EXPECT_THROW(file.Objects().Mesh(2), Exception);
    // The chunk data taken for the records is released again.
    EXPECT_EQ(TFile3DS::FindChunk(file.TopChunk(), 0x4110)->data, nullptr);
}

TEST(Records3DS, MeshErrors) {
    TFile3DS file;
    // The mesh chunk one level too deep.
    Load(file, File3DSOf({Chunk3DS(0x4000).Str("Deep").Add(Chunk3DS(0x3D3D).Add(Chunk3DS(0x4100)))}));
    // Counting finds the mesh chunk at any depth it has here, but reading the record expects it
    // directly under the named object, so the error comes at Mesh(0).
    ASSERT_EQ(file.Objects().MeshCount(), 1);
    try {
        file.Objects().Mesh(0);
        FAIL();
    } catch (const E3DSError& error) {
        EXPECT_STREQ(error.what(), Messages3DS::kNameTypeMismatch);
    }
    // Meshes asked of a material library.
    Chunk3DS library(0x3DAA);
    // The material library does hold a mesh chunk and it is counted, yet reading it is refused
    // because of the kind of file.
    library.Add(Chunk3DS(0x3D3D).Add(NamedMesh3DS("Odd", {})));
    Load(file, library);
    ASSERT_EQ(file.Objects().MeshCount(), 1);
    try {
        file.Objects().Mesh(0);
        FAIL();
    } catch (const E3DSError& error) {
        EXPECT_STREQ(error.what(), Messages3DS::kWrongDatabase);
    }
    TFile3DS empty;
    try {
        empty.Objects().MeshCount();
        FAIL();
    } catch (const E3DSError& error) {
        EXPECT_STREQ(error.what(), Messages3DS::kDatabaseNotCreated);
    }
}

TEST(Records3DS, MaterialColoursAndPercentages) {
    struct Case {
        const char* what;
        std::vector<Chunk3DS> colour;
        float r, g, b;
    };
    // Precedence goes by the kind of chunk, not by its place in the file: linear 24-bit beats
    // float, and float beats plain 24-bit in either order. A linear float alone leaves the colour
    // black. Bytes are divided by 255, so 51 gives 0.2.
    const std::vector<Case> cases = {
        {"24-bit", {Color24Chunk3DS(255, 0, 51)}, 1, 0, 0.2f},
        {"float over 24-bit", {Color24Chunk3DS(255, 0, 0), ColorFChunk3DS(0, 1, 0)}, 0, 1, 0},
        {"float first in file", {ColorFChunk3DS(0, 1, 0), Color24Chunk3DS(255, 0, 0)}, 0, 1, 0},
        {"linear 24-bit over float", {ColorFChunk3DS(0, 1, 0), Chunk3DS(0x0012).U8(0).U8(0).U8(255)}, 0, 0, 1},
        {"linear float is ignored", {Chunk3DS(0x0013).F32(1).F32(1).F32(1)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Chunk3DS diffuse(0xA020);
        for (const Chunk3DS& child : c.colour) diffuse.Add(child);
        EXPECT_TRUE(Near(MaterialOf({diffuse}).diffuse, c.r, c.g, c.b)) << c.what;
    }

    const TMaterial3DS m = MaterialOf({
        Chunk3DS(0xA010).Add(Color24Chunk3DS(51, 102, 153)),
        Chunk3DS(0xA040).Add(IntPercent3DS(45)),
        Chunk3DS(0xA041).Add(FloatPercent3DS(0.75f)),
        Chunk3DS(0xA050).Add(IntPercent3DS(20)),
        Chunk3DS(0xA08A),
        Chunk3DS(0xA081),
        Chunk3DS(0xA082),
        Chunk3DS(0x8001).U32(5),
        Chunk3DS(0xA100).U16(2),
    });
    EXPECT_EQ(m.name, "M");
    EXPECT_TRUE(Near(m.ambient, 0.2f, 0.4f, 0.6f));
    // Whole percentages are divided by 100, so 45 becomes 0.45, while float ones are taken as they
    // are.
    EXPECT_FLOAT_EQ(m.shininess, 0.45f);
    EXPECT_FLOAT_EQ(m.shinStrength, 0.75f);
    // Transparency is signed: the 20 percent given here reads back as -0.2, so its users can't
    // assume a range of 0 to 1.
    EXPECT_FLOAT_EQ(m.transparency, -0.2f);
    EXPECT_TRUE(m.twoSided);
    EXPECT_FALSE(m.additive);
    EXPECT_EQ(m.shading, 2);
    EXPECT_EQ(m.wireSize, 1.0f);
}

TEST(Records3DS, TextureMaps) {
    Chunk3DS texture(0xA200);
    texture.Add(IntPercent3DS(80)).Add(Chunk3DS(0xA300).Str("wood.jpg"));
    // The options share one 16-bit word, here 0x0093, from which tiling, mirror and source are
    // each picked out.
    texture.Add(Chunk3DS(0xA351).U16(0x0001 | 0x0010 | 0x0002 | 0x0080));
    // The scale is given for u alone and v keeps 1. The single tint chunk fills both the red and
    // the green tint.
    texture.Add(Chunk3DS(0xA354).F32(2)).Add(Chunk3DS(0xA364).U8(0).U8(255).U8(0));
    Chunk3DS bump(0xA230);
    // Two percentages for one map: the bump chunk's own 30 wins over the general 0.1 and gives
    // 0.3.
    bump.Add(FloatPercent3DS(0.1f)).Add(Chunk3DS(0xA252).U16(30));
    const TMaterial3DS m = MaterialOf({texture, bump});
    EXPECT_EQ(m.texture.map.name, "wood.jpg");
    EXPECT_FLOAT_EQ(m.texture.map.percent, 0.8f);
    EXPECT_EQ(m.texture.map.tiling, 1);
    EXPECT_TRUE(m.texture.map.mirror);
    EXPECT_EQ(m.texture.map.source, 2);
    EXPECT_EQ(m.texture.map.uScale, 2.0f);
    EXPECT_EQ(m.texture.map.vScale, 1.0f);
    EXPECT_TRUE(Near(m.texture.map.redTint, 0, 1, 0));
    EXPECT_TRUE(Near(m.texture.map.greenTint, 0, 1, 0));
    EXPECT_FLOAT_EQ(m.bumpMap.map.percent, 0.3f);
}

TEST(Records3DS, MaterialByNameAndLibraries) {
    Chunk3DS library(0x3DAA);
    library.Add(Material3DSChunk("Wood", {Chunk3DS(0xA100).U16(1)}));
    library.Add(Material3DSChunk("Stone"));
    library.Add(Material3DSChunk("WOOD", {Chunk3DS(0xA100).U16(2)}));
    TFile3DS file;
    Load(file, library);
    EXPECT_EQ(file.Objects().MeshCount(), 0);
    // Without any mesh, asking for mesh 0 gives null, unlike an index past the end of a file that
    // has meshes, which throws.
    EXPECT_EQ(file.Objects().Mesh(0), nullptr);
    ASSERT_EQ(file.Materials().Count(), 3);
    ASSERT_NE(file.Materials().MaterialByName("wood"), nullptr);
    // Letter case is ignored, so "Wood" and "WOOD" both match, and shading 1 tells the first from
    // the second. The whole name must match: "Ston" finds nothing.
    EXPECT_EQ(file.Materials().MaterialByName("wood")->shading, 1);  // the first of two wins
    EXPECT_EQ(file.Materials().MaterialByName("STONE")->name, "Stone");
    EXPECT_EQ(file.Materials().MaterialByName("Ston"), nullptr);
    EXPECT_THROW(file.Materials().Material(3), Exception);
}

TEST(Records3DS, AnInvalidMaterialChildFailsThatMaterial) {
    TFile3DS file;
    // 0x4110 is a vertex list, which belongs in a mesh and has no place in a material.
    Load(file, File3DSOf({Material3DSChunk("Good"), Material3DSChunk("Bad", {Chunk3DS(0x4110).U16(0)})}));
    EXPECT_EQ(file.Materials().Material(0)->name, "Good");
    try {
        file.Materials().Material(1);
        FAIL();
    } catch (const E3DSError& error) {
        EXPECT_STREQ(error.what(), Messages3DS::kInvalidChunk);
    }
    // The lookup still works after the failed read, so one bad material does not spoil the good
    // one.
    EXPECT_EQ(file.Materials().MaterialByName("good")->name, "Good");
}
