// Building meshes from 3DS files: vertex splitting by smoothing groups,
// normals, face groups and library materials (fixtures made by Chunk3DS.h).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Chunk3DS.h"
#include "TempDirectory.h"
#include "TestJPEG.h"
#include "models/File3DS.h"
#include "models/GLFile3DS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/DataFile.h"
#include "scene/JPEGImage.h"
#include "scene/Picture.h"

namespace {

// Loads from memory. The name still matters: its extension picks the reader, error messages quote
// it, and pictures are looked for in its folder.
void LoadString(TGLBaseMesh& mesh, const std::string& bytes, const std::string& name = "model.3ds") {
    std::istringstream stream(bytes);
    mesh.LoadFromStream(name, stream);
}

// Returns the message of a failed load, or an empty string on success. The default name is used,
// so messages quote "model.3ds".
std::string LoadError(TGLBaseMesh& mesh, const std::string& bytes) {
    try {
        LoadString(mesh, bytes);
    } catch (const Exception& error) {
        return error.what();
    }
    return "";
}

// masks holds one smoothing mask for each of the 12 faces. An empty list writes no smoothing chunk
// at all, which is a case of its own and gives flat shading.
Chunk3DS CubeFile(const std::vector<std::uint32_t>& masks) {
    Chunk3DS faces = FaceList3DS(CubeFaces3DS());
    if (!masks.empty()) faces.Add(Smoothing3DS(masks));
    return File3DSOf({NamedMesh3DS("Cube", {VertexList3DS(CubeVertices3DS()), faces})});
}

bool Near(const TAffineVector& a, const TAffineVector& b) {
    return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f && std::abs(a.z - b.z) < 1e-5f;
}

// The cross product follows the corner order, so swapping b and c turns the normal round. The
// three corners must not lie on one line, or there is no direction to normalise.
TAffineVector FaceNormal(const TMeshObject& object, int a, int b, int c) {
    const auto& v = object.Vertices();
    return VectorNormalize(VectorCrossProduct(v[b] - v[a], v[c] - v[a]));
}

// Casting to a reference throws std::bad_cast when the group is of another class, which fails the
// test instead of returning null.
const TFGVertexIndexList& Group(const TMeshObject& object, int index) {
    return dynamic_cast<const TFGVertexIndexList&>(object.FaceGroups()[index]);
}

}  // namespace

TEST(GLFile3DS, RegisteredForBothExtensions) {
    const TVectorFileFormatsList& formats = VectorFileFormats();
    ASSERT_GE(formats.Count(), 4);
    EXPECT_EQ(formats.Items(2).Extension, "3ds");
    EXPECT_EQ(formats.Items(2).Description, "3D Studio files");
    EXPECT_EQ(formats.Items(3).Extension, "prj");
    EXPECT_EQ(formats.Items(3).Description, "3D Studio project files");
    EXPECT_EQ(FindExtension("3ds"), &TGL3DSVectorFile::StaticClass());
    EXPECT_EQ(FindExtension("PRJ"), &TGL3DSVectorFile::StaticClass());
    EXPECT_EQ(TGL3DSVectorFile::StaticClass().Capabilities, static_cast<unsigned>(dfcRead));
    TGLFreeForm mesh;
    LoadString(mesh, CubeFile({}).Bytes(), "scene.PRJ");
    EXPECT_EQ(mesh.MeshObjects().Count(), 1);
}

TEST(GLFile3DS, CubeWithoutSmoothingGroupsIsShadedFlat) {
    TGLFreeForm mesh;
    LoadString(mesh, CubeFile({}).Bytes());
    ASSERT_EQ(mesh.MeshObjects().Count(), 1);
    const TMeshObject& cube = mesh.MeshObjects()[0];
    EXPECT_EQ(cube.Name(), "Cube");
    EXPECT_EQ(cube.Mode(), mmFaceGroups);
    // 12 faces of 3 corners make 36. With no smoothing, no two faces share a vertex: the first use
    // of each of the 8 file vertices keeps it, and the other 28 corners get copies numbered 8 to
    // 35.
    ASSERT_EQ(cube.Vertices().Count(), 36);
    ASSERT_EQ(cube.Normals().Count(), 36);
    EXPECT_EQ(cube.TexCoords().Count(), 0);
    for (int v = 0; v < 8; ++v) {
        const Vertex3DS p = CubeVertices3DS()[v];
        EXPECT_EQ(cube.Vertices()[v], AffineVectorMake(p.x, p.y, p.z));
    }
    ASSERT_EQ(cube.FaceGroups().Count(), 1);
    const TFGVertexIndexList& group = Group(cube, 0);
    EXPECT_EQ(group.Mode(), fgTriangles);
    EXPECT_EQ(group.MaterialName(), "");
    ASSERT_EQ(group.VertexIndices().Count(), 36);
    std::vector<int> seen(36, 0);
    for (int i = 0; i < 36; i += 3) {
        const int a = group.VertexIndices()[i], b = group.VertexIndices()[i + 1], c = group.VertexIndices()[i + 2];
        const TAffineVector n = FaceNormal(cube, a, b, c);
        for (int corner : {a, b, c}) {
            EXPECT_TRUE(Near(cube.Normals()[corner], n)) << "corner " << corner;
            ++seen[corner];
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 36);  // every corner its own vertex
    // The first corner using a vertex keeps it: face 0 is (0, 2, 1) as stored.
    EXPECT_EQ(group.VertexIndices()[0], 0);
    EXPECT_EQ(group.VertexIndices()[1], 2);
    EXPECT_EQ(group.VertexIndices()[2], 1);
    EXPECT_EQ(group.VertexIndices()[3], 8);  // vertex 0 again: the first copy
}

// All faces share a group, so no vertex is split and each normal sums the faces around it. Every
// triangle has half the unit square's area and counts the same: at corner 0 the bottom gives (0,
// 0, -2), the front (0, -2, 0) and the left (-1, 0, 0), which normalises to (-1/3, -2/3, -2/3).
// Averaging by side would give three equal components.
TEST(GLFile3DS, OneSmoothingGroupKeepsTheVerticesAndWeighsFacesByArea) {
    TGLFreeForm mesh;
    LoadString(mesh, CubeFile(std::vector<std::uint32_t>(12, 0x1)).Bytes());
    const TMeshObject& cube = mesh.MeshObjects()[0];
    ASSERT_EQ(cube.Vertices().Count(), 8);
    // Corner (0, 0, 0) touches two bottom, two front and one left triangle.
    EXPECT_TRUE(Near(cube.Normals()[0], VectorNormalize(AffineVectorMake(-1, -2, -2))));
    for (int v = 0; v < 8; ++v) EXPECT_NEAR(VectorLength(cube.Normals()[v]), 1, 1e-6f);
}

TEST(GLFile3DS, OnlyTheLowestSetBitOfAMaskSmooths) {
    // Two triangles sharing the edge 1-2.
    auto pair = [](std::uint32_t first, std::uint32_t second) {
        Chunk3DS faces = FaceList3DS({{0, 1, 2}, {2, 1, 3}});
        faces.Add(Smoothing3DS({first, second}));
        return File3DSOf({NamedMesh3DS("Pair", {VertexList3DS({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}), faces})});
    };
    struct Case {
        std::uint32_t first, second;
        // 4 when the triangles smooth together and share vertices 1 and 2, or 6 when each of those
        // two is copied for the second triangle.
        int vertices;
    };
    // Only the lowest set bit counts: 0x6 acts as 0x2 and matches 0x2, while 0x3 acts as 0x1 and
    // does not. The last row needs bit 31 to work as a group like the others.
    const Case cases[] = {
        {0x2, 0x3, 6},  // lowest bits 1 and 0: no smoothing although both hold bit 1
        {0x2, 0x6, 4},  // both lowest bit 1
        {0x0, 0x0, 6},  // no group: flat
        {0x1, 0x0, 6}, {0x80000000u, 0x80000000u, 4},
    };
    for (const Case& c : cases) {
        TGLFreeForm mesh;
        LoadString(mesh, pair(c.first, c.second).Bytes());
        EXPECT_EQ(mesh.MeshObjects()[0].Vertices().Count(), c.vertices) << std::hex << c.first << " " << c.second;
    }
}

TEST(GLFile3DS, InvertedOrientationNegatesEveryNormal) {
    for (const auto& masks : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>(12, 0x1)}) {
        TGLFreeForm plain, inverted;
        // Set before loading, because the reader calculates the normals during the load.
        inverted.SetNormalsOrientation(mnoInvert);
        LoadString(plain, CubeFile(masks).Bytes());
        LoadString(inverted, CubeFile(masks).Bytes());
        const TMeshObject& a = plain.MeshObjects()[0];
        const TMeshObject& b = inverted.MeshObjects()[0];
        ASSERT_EQ(a.Normals().Count(), b.Normals().Count());
        // Exact comparison holds here, since changing the sign of a float loses nothing, and 0
        // equals -0.
        for (int i = 0; i < a.Normals().Count(); ++i) EXPECT_EQ(b.Normals()[i], -a.Normals()[i]);
        EXPECT_EQ(Group(a, 0).VertexIndices().Count(), Group(b, 0).VertexIndices().Count());
    }
}

TEST(GLFile3DS, HiddenAndTooSmallMeshesAreLeftOut) {
    Chunk3DS hidden = NamedMesh3DS("Hidden", {VertexList3DS(CubeVertices3DS()), FaceList3DS(CubeFaces3DS())});
    hidden.Add(Chunk3DS(0x4010));
    Chunk3DS small = NamedMesh3DS("Small", {VertexList3DS({{0, 0, 0}, {1, 0, 0}}), FaceList3DS({})});
    Chunk3DS shown = NamedMesh3DS("Shown", {VertexList3DS(CubeVertices3DS()), FaceList3DS(CubeFaces3DS())});
    TGLFreeForm mesh;
    LoadString(mesh, File3DSOf({hidden, small, shown}).Bytes());
    ASSERT_EQ(mesh.MeshObjects().Count(), 1);
    EXPECT_EQ(mesh.MeshObjects()[0].Name(), "Shown");

    // No meshes at all, or another kind of file: nothing, and no error.
    LoadString(mesh, Chunk3DS(0x3DAA).Add(Material3DSChunk("M")).Bytes());
    // The mesh still held "Shown" from the load before, so 0 also proves that a load drops the
    // earlier objects.
    EXPECT_EQ(mesh.MeshObjects().Count(), 0);
    LoadString(mesh, Chunk3DS(0x1234).Bytes());
    EXPECT_EQ(mesh.MeshObjects().Count(), 0);
}

TEST(GLFile3DS, MappingCoordinatesFollowSplitVertices) {
    Chunk3DS texVerts(0x4140);
    texVerts.U16(8);
    // Each vertex gets its own pair, so a mix-up shows. Multiples of 0.125 are exact in a float,
    // which allows comparing with EXPECT_EQ below.
    for (int i = 0; i < 8; ++i) texVerts.F32(i * 0.125f).F32(1 - i * 0.125f);
    TGLFreeForm mesh;
    LoadString(
        mesh,
        File3DSOf({NamedMesh3DS("Cube", {VertexList3DS(CubeVertices3DS()), FaceList3DS(CubeFaces3DS()), texVerts})})
            .Bytes());
    const TMeshObject& cube = mesh.MeshObjects()[0];
    ASSERT_EQ(cube.TexCoords().Count(), 36);
    const TFGVertexIndexList& group = Group(cube, 0);
    for (int i = 0; i < 36; ++i) {
        const int corner = group.VertexIndices()[i];
        // The cube's faces in stored order, giving the file vertex behind each corner. Corner 3 is
        // vertex 0 for the second time, drawn through copy 8, which must repeat vertex 0's
        // position and its coordinates (0, 1).
        const int original = std::vector<int>{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                              1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}[i];
        EXPECT_EQ(cube.TexCoords()[corner], AffineVectorMake(original * 0.125f, 1 - original * 0.125f, 0));
        EXPECT_EQ(cube.Vertices()[corner], cube.Vertices()[original]);
    }
}

TEST(GLFile3DS, FaceGroupsPerMaterialGroupAndLibraryMaterials) {
    auto meshWith = [](const std::string& name, const std::string& material, std::vector<std::uint16_t> faces) {
        Chunk3DS faceList = FaceList3DS(CubeFaces3DS());
        faceList.Add(MaterialGroup3DS(material, faces));
        return NamedMesh3DS(name, {VertexList3DS(CubeVertices3DS()), faceList});
    };
    // 51 of 255 gives the ambient 0.2 checked below. With the 25 and 50 percent entries, the white
    // specular colour comes out as 0.75, which is 1 - 0.25, in all four components, and the
    // shininess as 64, which is half of 128.
    Chunk3DS wood = Material3DSChunk(
        "Wood", {Chunk3DS(0xA010).Add(Color24Chunk3DS(51, 51, 51)),
                 Chunk3DS(0xA020).Add(ColorFChunk3DS(0.5f, 0.25f, 1)), Chunk3DS(0xA030).Add(ColorFChunk3DS(1, 1, 1)),
                 Chunk3DS(0xA040).Add(IntPercent3DS(25)), Chunk3DS(0xA041).Add(IntPercent3DS(50))});
    // Group "wood" must find the file's material "Wood", so names within the file are compared
    // without regard to case.
    const std::string file = File3DSOf({wood, meshWith("A", "wood", {0, 1, 5}), meshWith("B", "Wood", {11})}).Bytes();

    // Without a library: face groups without material, nothing created.
    TGLFreeForm bare;
    LoadString(bare, file);
    ASSERT_EQ(bare.MeshObjects().Count(), 2);
    const TFGVertexIndexList& first = Group(bare.MeshObjects()[0], 0);
    EXPECT_EQ(first.MaterialName(), "");
    // Three grouped faces give 9 indices, and index 6 is the first corner of face 5. Copies count
    // up from 8 over all faces: face 1 takes 8 and 9, face 3 takes 10 and 11, face 4 takes 12 to
    // 14, so face 5 starts at 15. Splitting the grouped faces alone would give a lower number.
    ASSERT_EQ(first.VertexIndices().Count(), 9);  // faces outside every group are not drawn
    // All faces are split in file order, grouped or not: face 5 (0, 5, 4) meets vertex 0 for the fourth time.
    EXPECT_EQ(first.VertexIndices()[6], 15);

    TGLMaterialLibrary library;
    TGLFreeForm mesh;
    mesh.SetMaterialLibrary(&library);
    LoadString(mesh, file);
    EXPECT_EQ(Group(mesh.MeshObjects()[0], 0).MaterialName(), "wood");  // as the group names it
    EXPECT_EQ(Group(mesh.MeshObjects()[1], 0).MaterialName(), "Wood");
    ASSERT_EQ(library.Count(), 2);  // library names are matched exactly
    const TGLFaceProperties& front = library.LibMaterialByName("wood")->Material().FrontProperties();
    EXPECT_EQ(front.Ambient(), ColorMake(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(front.Diffuse(), ColorMake(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(front.Specular(), ColorMake(0.75f, 0.75f, 0.75f, 0.75f));
    EXPECT_EQ(front.Shininess(), 64);
    EXPECT_FALSE(library.LibMaterialByName("wood")->Material().Texture().Enabled());

    // Two meshes naming the same material create it once; an existing one is left alone.
    TGLMaterialLibrary shared;
    // The file's Wood would bring a shininess of 64, so a 3 after loading shows that the entry was
    // not overwritten.
    shared.Add("Wood")->Material().FrontProperties().SetShininess(3);
    TGLFreeForm again;
    again.SetMaterialLibrary(&shared);
    LoadString(again, File3DSOf({wood, meshWith("A", "Wood", {0}), meshWith("B", "Wood", {1})}).Bytes());
    EXPECT_EQ(shared.Count(), 1);
    EXPECT_EQ(shared.Materials(0).Material().FrontProperties().Shininess(), 3);
}

TEST(GLFile3DS, TexturesAreLoadedOrToleratedWhenMissing) {
    TempDirectory folder;
    WriteTestJPEG((folder / "bark.jpg").string(), TBitmap24(4, 4));
    // Begins with the two bytes that open a JPEG, so the picture is found and the load fails on
    // its content.
    std::ofstream(folder / "broken.jpg", std::ios::binary) << "\xFF\xD8 not a picture";
    auto fileWithTexture = [](const std::string& texture) {
        Chunk3DS map(0xA200);
        map.Add(Chunk3DS(0xA300).Str(texture));
        Chunk3DS faces = FaceList3DS(CubeFaces3DS());
        faces.Add(MaterialGroup3DS("Bark", {0}));
        return File3DSOf(
                   {Material3DSChunk("Bark", {map}), NamedMesh3DS("Tree", {VertexList3DS(CubeVertices3DS()), faces})})
            .Bytes();
    };
    const std::string modelName = (folder / "tree.3ds").string();

    // Found beside the model file, by the last part of the name, letter case
    // ignored (models made elsewhere name their pictures so).
    for (const std::string name : {"bark.jpg", "BARK.JPG", "C:\\maps\\Bark.Jpg", "../textures/bark.JPG"}) {
        SCOPED_TRACE(name);
        TGLMaterialLibrary library;
        TGLFreeForm mesh;
        mesh.SetMaterialLibrary(&library);
        LoadString(mesh, fileWithTexture(name), modelName);
        const TGLTexture& texture = library.LibMaterialByName("Bark")->Material().Texture();
        EXPECT_TRUE(texture.Enabled());
        EXPECT_EQ(texture.TextureMode(), tmModulate);
        EXPECT_EQ(texture.Image().Width(), 4);
        // The path is that of the file on disk, in its own letter case, and not the name the model
        // gives. Folders in the name are dropped, with backslashes too, even where the platform
        // does not treat them as separators.
        EXPECT_EQ(std::filesystem::path(texture.Image().FileName()), folder / "bark.jpg");
    }

    // Missing or unreadable: an error naming the picture, unless missing
    // textures are tolerated; then the material is untextured and the mesh
    // says which picture of which material and why. Also where data folders
    // are set, as in the program, which have no such file either.
    const struct {
        const char* texture;
        // A part of the expected message. For the damaged picture it is the name on disk, so
        // "Broken.JPG" must have been matched to broken.jpg before decoding failed.
        const char* reason;
        bool dataFolders;
    } missing[] = {
        {"nowhere.jpg", "no such file beside", false},
        {"nowhere.jpg", "no such file beside", true},
        {"Broken.JPG", "broken.jpg", false},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.texture);
        // The data folders are shared by the whole program, so each case sets them anew and they
        // are emptied after the loop for later tests.
        SetDataFolders(m.dataFolders ? std::vector<std::filesystem::path>{folder.path() / "data"}
                                     : std::vector<std::filesystem::path>{});
        TGLFreeForm mesh;
        TGLMaterialLibrary strict;
        mesh.SetMaterialLibrary(&strict);
        try {
            LoadString(mesh, fileWithTexture(m.texture), modelName);
            ADD_FAILURE() << "loaded";
        } catch (const ETextureError& error) {
            EXPECT_NE(std::string(error.what()).find(m.reason), std::string::npos) << error.what();
        }

        // A fresh library is needed: a Bark left over from the failed load could be left alone,
        // and its picture not tried again.
        TGLMaterialLibrary tolerant;
        mesh.SetMaterialLibrary(&tolerant);
        mesh.SetTolerateMissingTextures(true);
        std::vector<std::string> said;
        mesh.OnMissingTexture = [&](TGLBaseMesh* sender, const std::string& picture, const std::string& material,
                                    const std::string& reason) {
            EXPECT_EQ(sender, &mesh);
            said.push_back(picture + " | " + material + " | " + reason);
        };
        LoadString(mesh, fileWithTexture(m.texture), modelName);
        EXPECT_EQ(mesh.MeshObjects().Count(), 1);
        EXPECT_FALSE(tolerant.LibMaterialByName("Bark")->Material().Texture().Enabled());
        ASSERT_EQ(said.size(), 1u);
        // rfind with position 0 only matches at the start, so this tests for a prefix. The picture
        // is reported by the name in the model, not the one on disk.
        EXPECT_EQ(said[0].rfind(std::string(m.texture) + " | Bark | ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(m.reason), std::string::npos) << said[0];
    }
    SetDataFolders({});

    // A name of blanks only is no texture.
    TGLFreeForm mesh;
    TGLMaterialLibrary blank;
    mesh.SetMaterialLibrary(&blank);
    // Tolerance is off for this mesh, so a search for a picture of this name would throw.
    LoadString(mesh, fileWithTexture(" \t "), modelName);
    EXPECT_FALSE(blank.LibMaterialByName("Bark")->Material().Texture().Enabled());
}

TEST(GLFile3DS, MalformedMeshesAreRejectedWithoutAHalfBuiltObject) {
    // The reader's own message, on one line, after the file's name.
    const std::string invalid =
        "Invalid 3DS file \"model.3ds\": An invalid Chunk structure was encountered while reading the database. "
        "Usually caused by a corrupt database or file.";
    // Puts a valid mesh before the damaged one. "Good" must remain and "Bad" leave nothing behind,
    // hence a count of 1 in the cases built here. Material M is defined, so a group naming it can
    // only fail by its faces.
    auto withFaces = [](std::vector<Chunk3DS> extra, std::vector<Face3DS> faces = CubeFaces3DS(),
                        std::vector<Chunk3DS> faceChildren = {}) {
        Chunk3DS faceList = FaceList3DS(faces);
        for (const Chunk3DS& child : faceChildren) faceList.Add(child);
        std::vector<Chunk3DS> children{VertexList3DS(CubeVertices3DS()), faceList};
        children.insert(children.end(), extra.begin(), extra.end());
        return File3DSOf({Material3DSChunk("M"),
                          NamedMesh3DS("Good", {VertexList3DS(CubeVertices3DS()), FaceList3DS(CubeFaces3DS())}),
                          NamedMesh3DS("Bad", children)})
            .Bytes();
    };
    // 3 vertices and 21846 copies of one face: 65538 vertices once every corner is split.
    std::vector<Face3DS> many(21846, Face3DS{0, 1, 2});
    // 21846 is the smallest number of faces that goes over: 21845 would give 65535 vertices.
    // Without smoothing masks the repeated face shares none of them.
    const std::string tooManyVertices =
        File3DSOf({NamedMesh3DS("Big", {VertexList3DS({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), FaceList3DS(many)})}).Bytes();
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
        int meshObjects;
    };
    // The first four go wrong by content, not by chunk size: corner 8 of vertices 0 to 7, 1
    // coordinate for 8 vertices, 2 masks for 12 faces, and face 12 of faces 0 to 11.
    const std::vector<Case> cases = {
        {"face corner beyond the vertices", withFaces({}, {{0, 1, 8}}), invalid, 1},
        {"too few mapping coordinates", withFaces({Chunk3DS(0x4140).U16(1).F32(0).F32(0)}), invalid, 1},
        {"too few smoothing masks", withFaces({}, CubeFaces3DS(), {Smoothing3DS({1, 1})}), invalid, 1},
        {"material group face beyond the faces", withFaces({}, CubeFaces3DS(), {MaterialGroup3DS("M", {12})}), invalid,
         1},
        {"more than 65536 vertices once split", tooManyVertices, invalid, 0},
    };
    for (const Case& c : cases) {
        TGLFreeForm mesh;
        EXPECT_EQ(LoadError(mesh, c.bytes), c.error) << c.what;
        EXPECT_EQ(mesh.MeshObjects().Count(), c.meshObjects) << c.what;
    }

    // A material group naming a material the file lacks is an error of the file.
    TGLFreeForm mesh;
    EXPECT_EQ(LoadError(mesh, withFaces({}, CubeFaces3DS(), {MaterialGroup3DS("Other", {0})})),
              "Invalid 3DS file \"model.3ds\": a face material group names the material \"Other\", which the file "
              "does not define");
}
