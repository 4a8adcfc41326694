// The glTF reader: geometry, node placement, primitive modes, index widths,
// materials, and every kind of hostile file rejected with the file's name.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "GltfFixture.h"
#include "TempDirectory.h"
#include "TestPictures.h"
#include "models/GLFileGLTF.h"
#include "models/GLVectorFileObjects.h"
#include "models/SkeletonMeshObject.h"
#include "scene/GLMaterial.h"

namespace {

// One triangle in glTF's x-y plane facing +z, with normals and texture coordinates.
GltfFixture Triangle() {
    // The order of these calls fixes the numbers other tests rely on: accessor 0 holds the
    // positions, accessor 1 the normals, and buffer view 0 the positions' bytes. The mesh has no
    // index accessor, so its corners are the vertices in order.
    GltfFixture gltf;
    const int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int normals = gltf.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int uv = gltf.AddFloats({0, 0, 1, 0, 0, 1}, "VEC2");
    gltf.AddMeshNode({{"POSITION", positions}, {"NORMAL", normals}, {"TEXCOORD_0", uv}});
    return gltf;
}

// Follows the indices of the first face group, so results do not depend on how the reader numbers
// or copies vertices.
std::vector<TAffineVector> CornerPositions(const TMeshObject& object) {
    std::vector<TAffineVector> corners;
    const auto& group = dynamic_cast<const TFGVertexIndexList&>(object.FaceGroups()[0]);
    for (int i = 0; i < group.VertexIndices().Count(); ++i)
        corners.push_back(object.Vertices()[group.VertexIndices()[i]]);
    return corners;
}

void ExpectNear(const TAffineVector& a, const TAffineVector& b, float tolerance = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// gtest builds a new fixture object for each test, so each test saves into a folder of its own.
class GltfReader : public ::testing::Test {
protected:
    // The extension decides between the JSON form and the binary one, which is how the same
    // triangle is tested as both.
    std::string Save(const GltfFixture& gltf, const std::string& name = "model.gltf") {
        const std::filesystem::path path = folder_.path() / name;
        gltf.Write(path);
        return path.string();
    }
    TempDirectory folder_;
};

TEST_F(GltfReader, ReadsATriangleTurnedToTheModelsZUpAxes) {
    for (const char* name : {"triangle.gltf", "triangle.glb"}) {
        TGLFreeForm mesh;
        mesh.LoadFromFile(Save(Triangle(), name));
        ASSERT_EQ(mesh.MeshObjects().Count(), 1) << name;
        const TMeshObject& object = mesh.MeshObjects()[0];
        // glTF's y (up) is the model's z, its z (the front) the model's x
        // (where a character faces), its x the model's y.
        const std::vector<TAffineVector> corners = CornerPositions(object);
        ASSERT_EQ(corners.size(), 3u);
        // (x, y, z) becomes (z, x, y): corner 1 at (1, 0, 0) lands on (0, 1, 0).
        ExpectNear(corners[1], {0, 1, 0});
        ExpectNear(corners[2], {0, 0, 1});
        ExpectNear(object.Normals()[0], {1, 0, 0});
        // v runs down the picture, t up.
        EXPECT_FLOAT_EQ(object.TexCoords()[2].y, 0);
        // t is 1 - v: corner 0 has v 0 and gets 1, corner 2 has v 1 and gets 0.
        EXPECT_FLOAT_EQ(object.TexCoords()[0].y, 1);
    }
}

TEST_F(GltfReader, PlacesMeshesByTheirNodesAndComputesFlatNormalsWhereAbsent) {
    GltfFixture gltf;
    const int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, -1}, "VEC3");
    const int child = gltf.AddMeshNode({{"POSITION", positions}}, -1, 4, false);
    // The mesh is node 0 and hangs below this node 1, the one added to the scene here, so the
    // parent's placement has to reach the child.
    gltf.doc["nodes"].push_back({{"children", {child}}, {"translation", {0, 2, 0}}, {"scale", {2, 2, 2}}});
    gltf.doc["scenes"][0]["nodes"].push_back(1);
    TGLFreeForm mesh;
    mesh.LoadFromFile(Save(gltf));
    const TMeshObject& object = mesh.MeshObjects()[0];
    const std::vector<TAffineVector> corners = CornerPositions(object);
    // Scale comes before translation, then the axes turn. Corner 1 goes from (1, 0, 0) to (2, 0,
    // 0), to (2, 2, 0), and in model axes to (0, 2, 2). Corner 2 goes from (0, 0, -1) to (0, 2,
    // -2) and then (-2, 0, 2). Translating first would double the 2 as well.
    ExpectNear(corners[0], {0, 0, 2});
    ExpectNear(corners[1], {0, 2, 2});
    ExpectNear(corners[2], {-2, 0, 2});
    // The face lies flat and faces up (glTF +y, the model's +z).
    for (int i = 0; i < 3; ++i) ExpectNear(object.Normals()[i], {0, 0, 1});
}

TEST_F(GltfReader, MakesTrianglesOfStripsAndFansWithIndicesOfEveryWidth) {
    struct Case {
        int mode;
        int componentType;
        std::vector<std::uint32_t> indices;
        std::vector<int> triangles;  // expected corners
    };
    // Mode 4 lists separate triangles, 5 is a strip and 6 a fan. In the strip the second triangle
    // is (1, 3, 2) and not (1, 2, 3), because every other one would otherwise face backwards. The
    // fan puts the common corner 0 last. The component types are unsigned integers of 8, 16 and 32
    // bits.
    const std::vector<Case> cases{
        {4, 5121, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}},
        {4, 5123, {3, 2, 1}, {3, 2, 1}},
        {4, 5125, {1, 3, 2, 0}, {1, 3, 2}},  // a corner left over is not a face
        {5, 5121, {0, 1, 2, 3}, {0, 1, 2, 1, 3, 2}},
        {6, 5123, {0, 1, 2, 3}, {1, 2, 0, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        GltfFixture gltf;
        const int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
        gltf.AddMeshNode({{"POSITION", positions}}, gltf.AddUnsigned(c.indices, "SCALAR", c.componentType), c.mode);
        TGLFreeForm mesh;
        mesh.LoadFromFile(Save(gltf));
        const TMeshObject& object = mesh.MeshObjects()[0];
        // Without normals every corner is a vertex of its own, in order.
        const std::vector<TAffineVector> corners = CornerPositions(object);
        ASSERT_EQ(corners.size(), c.triangles.size()) << "mode " << c.mode << ", type " << c.componentType;
        // The four positions after the axes are turned, so the last one, (1, 1, 0), is (0, 1, 1).
        const std::vector<TAffineVector> source{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
        for (std::size_t i = 0; i < corners.size(); ++i)
            ExpectNear(corners[i], source[static_cast<std::size_t>(c.triangles[i])]);
    }
}

TEST_F(GltfReader, GivesMaterialsTheirDrawnBaseColourAndPicture) {
    GltfFixture gltf = Triangle();
    const std::string png = EncodeTestPNG(TestPattern(4, 2, 3));
    // The picture lies in a buffer view of the file itself. The reader gets to it from the
    // primitive's material through texture 0 to image 0, so each of these entries is needed.
    gltf.doc["images"] = {{{"bufferView", gltf.AddView(png)}, {"mimeType", "image/png"}}};
    gltf.doc["textures"] = {{{"source", 0}}};
    gltf.doc["materials"] = {
        {{"name", "paint"},
         {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.0, 1.0, 0.25}}, {"baseColorTexture", {{"index", 0}}}}}}};
    gltf.doc["meshes"][0]["primitives"][0]["material"] = 0;
    TGLMaterialLibrary library;
    TGLFreeForm mesh;
    mesh.SetMaterialLibrary(&library);
    mesh.LoadFromFile(Save(gltf, "painted.glb"));
    EXPECT_EQ(mesh.MeshObjects()[0].FaceGroups()[0].MaterialName(), "paint");
    TGLLibMaterial* material = library.LibMaterialByName("paint");
    ASSERT_NE(material, nullptr);
    const TColorVector& diffuse = material->Material().FrontProperties().Diffuse();
    // Linear 0.5 is drawn as sRGB 0.7354.
    EXPECT_NEAR(diffuse.x, 0.7354f, 1e-4f);
    EXPECT_FLOAT_EQ(diffuse.y, 0);
    EXPECT_FLOAT_EQ(diffuse.z, 1);
    // Alpha is not a colour, so it is passed on without the sRGB curve; with the curve 0.25 would
    // come out near 0.54.
    EXPECT_FLOAT_EQ(diffuse.w, 0.25f);
    EXPECT_EQ(material->Material().Texture().Image().Width(), 4);
    EXPECT_EQ(material->Material().Texture().Image().Height(), 2);
}

TEST(GltfColours, LinearBaseColoursAreDrawnSrgbEncoded) {
    EXPECT_FLOAT_EQ(LinearToDrawnColour(0), 0);
    EXPECT_FLOAT_EQ(LinearToDrawnColour(1), 1);
    // Small values lie on the straight part of the curve: 0.002 x 12.92 = 0.02584. The power part
    // alone would give about 0.0242.
    EXPECT_NEAR(LinearToDrawnColour(0.002), 0.02584, 1e-5);
    EXPECT_NEAR(LinearToDrawnColour(0.2140), 0.5, 1e-3);
    EXPECT_FLOAT_EQ(LinearToDrawnColour(7), 1);
}

// ---- hostile files ----

struct HostileCase {
    // Also the name of the case's folder, so it must be unique and usable as a directory name.
    const char* name;
    // Runs on a good triangle before it is written, with the case's folder already there for extra
    // files.
    std::function<void(GltfFixture&, const std::filesystem::path& folder)> damage;
    const char* expected;  // a part of the message
    const char* fileName = "hostile.gltf";
};

// A buffer view and accessor pointing at the given place, as positions of the triangle.
void PointPositions(GltfFixture& gltf, std::size_t viewOffset, std::size_t viewLength, std::size_t accessorOffset) {
    // The positions take 36 bytes: 3 corners of 3 floats. An accessor offset of 4 in a view of 36
    // therefore ends at byte 40, past the view.
    gltf.doc["bufferViews"][0]["byteOffset"] = viewOffset;
    gltf.doc["bufferViews"][0]["byteLength"] = viewLength;
    gltf.doc["accessors"][0]["byteOffset"] = accessorOffset;
}

// Two joints and a bar of two vertices skinned to them.
void AddSkin(GltfFixture& gltf, std::size_t jointCount, std::uint32_t jointIndex) {
    gltf.doc["nodes"][0]["skin"] = 0;
    nlohmann::json joints = nlohmann::json::array();
    for (std::size_t j = 0; j < jointCount; ++j) {
        gltf.doc["nodes"].push_back(nlohmann::json::object());
        // Node 0 is the mesh, so the joints are the nodes appended after it, each recorded by the
        // index it has just got.
        joints.push_back(gltf.doc["nodes"].size() - 1);
    }
    gltf.doc["skins"] = {{{"joints", joints}}};
    auto& attributes = gltf.doc["meshes"][0]["primitives"][0]["attributes"];
    // Four joints and four weights for each of the triangle's 3 vertices. jointIndex is used by
    // the first vertex with full weight; the others hang on joint 0.
    attributes["JOINTS_0"] = gltf.AddUnsigned({jointIndex, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4", 5121);
    attributes["WEIGHTS_0"] = gltf.AddFloats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
}

void AddAnimation(GltfFixture& gltf, const std::vector<float>& times, std::size_t valueCount,
                  const char* interpolation = "LINEAR") {
    const int input = gltf.AddFloats(times, "SCALAR");
    const int output = gltf.AddFloats(std::vector<float>(valueCount * 3, 0.5f), "VEC3");
    nlohmann::json sampler = {{"input", input}, {"output", output}, {"interpolation", interpolation}};
    nlohmann::json channel = {{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}};
    // json::array is spelled out because braces around a single json value can be taken for that
    // value itself, which would lose the list.
    gltf.doc["animations"] = nlohmann::json::array();
    gltf.doc["animations"].push_back({{"name", "move"},
                                      {"samplers", nlohmann::json::array({sampler})},
                                      {"channels", nlohmann::json::array({channel})}});
}

const std::vector<HostileCase>& HostileCases() {
    static const std::vector<HostileCase> cases{
        {"absolute buffer path",
         [](GltfFixture& g, auto&) {
             g.doc["buffers"] = {{{"byteLength", 36}, {"uri", "/etc/passwd"}}};
         },
         "absolute path"},
        {"buffer above the folder",
         [](GltfFixture& g, auto&) {
             // Starts inside the folder and then climbs above it, so looking at the beginning of
             // the path is not enough.
             g.doc["buffers"] = {{{"byteLength", 36}, {"uri", "sub/../../x.bin"}}};
         },
         "\"..\""},
        {"buffer by scheme",
         [](GltfFixture& g, auto&) {
             g.doc["buffers"] = {{{"byteLength", 36}, {"uri", "http://example.com/x.bin"}}};
         },
         "scheme"},
        {"file scheme",
         [](GltfFixture& g, auto&) {
             g.doc["buffers"] = {{{"byteLength", 36}, {"uri", "file:///etc/passwd"}}};
         },
         "scheme"},
        {"picture above the folder",
         [](GltfFixture& g, auto&) {
             g.doc["images"] = {{{"uri", "../picture.png"}}};
             g.doc["textures"] = {{{"source", 0}}};
             g.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
             g.doc["meshes"][0]["primitives"][0]["material"] = 0;
         },
         "\"..\""},
        {"link out of the folder",
         [](GltfFixture& g, const std::filesystem::path& folder) {
             // The linked file exists, has the right length and is named without "..", so only the
             // place the link leads to can cause the rejection.
             std::ofstream(folder.parent_path() / "outside.bin") << std::string(g.bin.size(), 'x');
             std::filesystem::create_symlink(folder.parent_path() / "outside.bin", folder / "inside.bin");
             g.doc["buffers"] = {{{"byteLength", g.bin.size()}, {"uri", "inside.bin"}}};
         },
         "leads out of the model's folder"},
        {"buffer larger than its data",
         [](GltfFixture& g, auto&) {
             // Promises 1 GiB, while the data URI holds only the triangle's bytes.
             g.doc["buffers"] = {
                 {{"byteLength", 1 << 30}, {"uri", "data:application/octet-stream;base64," + Base64(g.bin)}}};
         },
         "not a valid glTF file"},
        {"buffer view past its buffer", [](GltfFixture& g, auto&) { PointPositions(g, 8, 100000, 0); },
         "runs past the end of its buffer"},
        {"accessor past its buffer view", [](GltfFixture& g, auto&) { PointPositions(g, 0, 36, 4); },
         "run past the end of its buffer view"},
        {"stride shorter than an element", [](GltfFixture& g, auto&) { g.doc["bufferViews"][0]["byteStride"] = 4; },
         "stride"},
        {"huge count without data",
         [](GltfFixture& g, auto&) {
             // Without a buffer view an accessor stands for zeros, so a tiny file could ask for
             // 60000000 positions of 12 bytes, or 720 MB.
             g.doc["accessors"][0].erase("bufferView");
             g.doc["accessors"][0]["count"] = 60000000;
         },
         "more memory than a file of this size"},
        {"normals fewer than vertices", [](GltfFixture& g, auto&) { g.doc["accessors"][1]["count"] = 2; },
         "2 normals for 3 vertices"},
        {"index outside the vertices",
         [](GltfFixture& g, auto&) {
             g.doc["meshes"][0]["primitives"][0]["indices"] = g.AddUnsigned({0, 1, 7}, "SCALAR", 5123);
         },
         "index 7 is outside"},
        {"sparse index out of range",
         [](GltfFixture& g, auto&) {
             // One replacement for the 3 positions, at index 9: the index bytes are 09 00 00 00,
             // low byte first.
             g.doc["accessors"][0]["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", g.AddView(std::string("\x09\0\0\0", 4))}, {"componentType", 5125}}},
                 {"values", {{"bufferView", g.AddView(std::string(12, '\0'))}}}};
         },
         "sparse index 9"},
        {"positions of the wrong type", [](GltfFixture& g, auto&) { g.doc["accessors"][0]["type"] = "VEC2"; },
         "not VEC3"},
        {"points", [](GltfFixture& g, auto&) { g.doc["meshes"][0]["primitives"][0]["mode"] = 0; }, "POINTS"},
        {"lines", [](GltfFixture& g, auto&) { g.doc["meshes"][0]["primitives"][0]["mode"] = 1; }, "LINES"},
        {"cycle of nodes",
         [](GltfFixture& g, auto&) {
             // The new nodes are 1 and 2, each the child of the other. This case does not put them
             // in the scene, so the check has to cover nodes no scene reaches.
             g.doc["nodes"].push_back({{"children", {2}}});
             g.doc["nodes"].push_back({{"children", {1}}});
         },
         "cycle"},
        {"node its own child", [](GltfFixture& g, auto&) { g.doc["nodes"][0]["children"] = {0}; }, "its own child"},
        {"node tree too deep",
         [](GltfFixture& g, auto&) {
             // Nodes 1 to 70 each have the next as child and node 71 ends the chain, so it has no
             // cycle and is refused for its depth alone.
             for (int n = 1; n <= 70; ++n) g.doc["nodes"].push_back({{"children", {n + 1}}});
             g.doc["nodes"].push_back(nlohmann::json::object());
         },
         "deeper than 64"},
        {"too many joints", [](GltfFixture& g, auto&) { AddSkin(g, 1025, 0); }, "1025 joints"},
        {"joint outside its skin", [](GltfFixture& g, auto&) { AddSkin(g, 2, 5); }, "joint 5 of a skin of 2"},
        {"key times going back",
         [](GltfFixture& g, auto&) {
             AddAnimation(g, {0, 1, 0.5f}, 3);
         },
         "key times do not increase"},
        {"too few key values",
         [](GltfFixture& g, auto&) {
             // A cubic spline needs 3 values per key, an in-tangent, the value and an out-tangent:
             // 6 for these 2 keys, and there are 2.
             AddAnimation(g, {0, 1}, 2, "CUBICSPLINE");
         },
         "values for 2 keys"},
        {"unknown interpolation",
         [](GltfFixture& g, auto&) {
             AddAnimation(g, {0, 1}, 2, "SMOOTH");
         },
         "interpolation"},
        {"too many key times",
         [](GltfFixture& g, auto&) {
             std::vector<float> times(1100000);
             // The times rise by 1, and a float holds whole numbers this size exactly, so the
             // check for rising times has nothing to object to.
             for (std::size_t k = 0; k < times.size(); ++k) times[k] = static_cast<float>(k);
             AddAnimation(g, times, times.size());
         },
         "more than 1000000 keys"},
        {"picture wider than allowed",
         [](GltfFixture& g, auto&) {
             std::string jpeg = EncodeTestJPEG(TestPattern(8, 8, 3));
             // Only the size in the header changes; the picture still holds 8 x 8 pixels.
             SetJPEGFrameSize(jpeg, 20000, 8);
             g.doc["images"] = {{{"bufferView", g.AddView(jpeg)}, {"mimeType", "image/jpeg"}}};
             g.doc["textures"] = {{{"source", 0}}};
             g.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
             g.doc["meshes"][0]["primitives"][0]["material"] = 0;
         },
         "20000"},
        {"glb length not the file's", [](GltfFixture&, auto&) {}, "the header gives a length", "short.glb"},
    };
    return cases;
}

TEST_F(GltfReader, RejectsEveryKindOfHostileFileNamingIt) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = folder_.path() / c.name;
        std::filesystem::create_directories(folder);
        GltfFixture gltf = Triangle();
        c.damage(gltf, folder);
        const std::filesystem::path path = folder / c.fileName;
        gltf.Write(path);
        // Writing gives a consistent file; cutting 4 bytes afterwards leaves the header's length 4
        // too large. This is why the case's own damage function is empty.
        if (path.extension() == ".glb") std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4);
        TGLMaterialLibrary library;
        TGLFreeForm mesh;
        mesh.SetMaterialLibrary(&library);
        try {
            mesh.LoadFromFile(path.string());
            ADD_FAILURE() << "loaded";
        } catch (const Exception& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
        // A refused file must leave no partly built object behind.
        EXPECT_EQ(mesh.MeshObjects().Count(), 0);
    }
}

}  // namespace
