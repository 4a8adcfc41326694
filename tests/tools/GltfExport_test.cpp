// The glTF builder on small meshes made here: normals without direction get
// a counted stand-in, morph targets hold displacements from the first frame
// (a repeated frame sharing its earlier twin's), the buffer keeps its arrays
// in place as it grows, sparse scalars are zeros but where they are given,
// inverted meshes are wound the other way, the index type follows the vertex
// count, and a .glb is framed and padded as the format asks.

#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "GltfReading.h"
#include "TempDirectory.h"
#include "TestPictures.h"
#include "animation/ActorAnimations.h"
#include "animation/GLActor.h"
#include "models/GLVectorFileObjects.h"
#include "models/Skeleton.h"
#include "scene/PictureBudget.h"
#include "tools/gltf_export/GltfDocument.h"
#include "tools/gltf_export/ModelGltf.h"

namespace {

// A free form with one quad of two triangles; normals as given.
void AddQuad(TGLBaseMesh& mesh, const std::vector<TAffineVector>& normals) {
    auto& object = mesh.MeshObjects().Add<TMeshObject>();
    object.SetName("Quad");
    object.SetMode(mmFaceGroups);
    for (const TAffineVector& v : {TAffineVector{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) object.Vertices().Add(v);
    for (const TAffineVector& n : normals) object.Normals().Add(n);
    auto& group = object.FaceGroups().Add<TFGVertexIndexList>();
    for (const int i : {0, 1, 2, 0, 2, 3}) group.Add(i);
}

tinygltf::Model RoundTrip(GltfDocument& document, const char* name) {
    TempDirectory folder;
    document.WriteTo(folder / name);
    return LoadGltf(folder / name);
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

TEST(GltfExport, NormalsWithoutDirectionGetAUnitStandInAndAreCounted) {
    TGLFreeForm mesh;
    const float nan = std::nanf("");
    AddQuad(mesh, {{0, 0, 2}, {0, 0, 0}, {nan, 0, 0}, {0, 0, 1e-30f}});
    GltfDocument document;
    const GltfExportReport report = AddModel(document, mesh, nullptr, nullptr, {});
    EXPECT_EQ(report.StandInNormals, 3);
    for (const char* name : {"quad.glb", "quad.gltf"}) {
        const tinygltf::Model model = RoundTrip(document, name);
        ASSERT_EQ(model.meshes.size(), 1u);
        const std::vector<float> normals =
            AccessorFloats(model, model.meshes[0].primitives[0].attributes.at("NORMAL"));
        ASSERT_EQ(normals.size(), 12u);
        for (std::size_t v = 0; v < 4; ++v) EXPECT_NEAR(Length(&normals[3 * v]), 1.0f, 1e-6f) << name << " " << v;
        EXPECT_EQ(normals[2], 1.0f);  // (0, 0, 2) scaled, not replaced
    }
}

TEST(GltfExport, InvertedMeshesAreWoundTheOtherWay) {
    for (const bool invert : {false, true}) {
        TGLFreeForm mesh;
        mesh.SetNormalsOrientation(invert ? mnoInvert : mnoDefault);
        AddQuad(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        GltfDocument document;
        AddModel(document, mesh, nullptr, nullptr, {});
        const tinygltf::Model model = RoundTrip(document, "quad.glb");
        const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
        const std::vector<float> p = AccessorFloats(model, primitive.attributes.at("POSITION"));
        const std::vector<uint32_t> i = AccessorIndices(model, primitive.indices);
        ASSERT_EQ(i.size(), 6u);
        // z of the first triangle's face normal: counter-clockwise seen from +z is positive.
        const auto at = [&](int k, int c) { return p[3 * i[static_cast<std::size_t>(k)] + static_cast<std::size_t>(c)]; };
        const float z = (at(1, 0) - at(0, 0)) * (at(2, 1) - at(0, 1)) - (at(1, 1) - at(0, 1)) * (at(2, 0) - at(0, 0));
        EXPECT_EQ(z > 0, !invert);
    }
}

TEST(GltfExport, IndexTypeFollowsTheVertexCount) {
    struct Case {
        std::size_t vertices;
        int componentType;
    };
    for (const Case c : {Case{3, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE}, Case{255, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE},
                         Case{256, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                         Case{65535, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                         Case{65536, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}}) {
        GltfDocument document;
        const uint32_t last = static_cast<uint32_t>(c.vertices - 1);
        const int accessor = document.AddIndices({0, last / 2, last}, c.vertices);
        tinygltf::Model model = document.Model();
        model.buffers.emplace_back().data = document.Buffer();
        EXPECT_EQ(model.accessors[static_cast<std::size_t>(accessor)].componentType, c.componentType) << c.vertices;
        EXPECT_EQ(AccessorIndices(model, accessor), (std::vector<uint32_t>{0, last / 2, last}));
    }
}

TEST(GltfExport, MorphTargetsAreDisplacementsAndAnimationsStepThroughFrames) {
    TGLActor actor;
    auto& object = actor.MeshObjects().Add<TMorphableMeshObject>();
    object.SetMode(mmFaceGroups);
    for (int k = 0; k < 3; ++k) {
        object.Vertices().Add(TAffineVector{0, 0, 0});
        object.Normals().Add(TAffineVector{0, 0, 1});
    }
    auto& group = object.FaceGroups().Add<TFGIndexTexCoordList>();
    group.Add(0, 0, 0);
    group.Add(1, 1, 0);
    group.Add(2, 0, 1);
    // Three frames; the third has a normal without direction.
    for (int f = 0; f < 3; ++f) {
        auto& target = object.MorphTargets().Add();
        target.SetName("Frame" + std::to_string(f));
        const float s = static_cast<float>(f + 1);
        for (const TAffineVector& v : {TAffineVector{0, 0, 0}, {s, 0, 0}, {0, s, 0}}) target.Vertices().Add(v);
        for (int k = 0; k < 3; ++k) target.Normals().Add(f == 2 && k == 1 ? TAffineVector{0, 0, 0} : TAffineVector{0, 0, 1});
    }
    TActorAnimations& animations = actor.Animations();
    animations.Clear();
    TActorAnimation& wave = animations.Add();
    wave.SetName("wave");
    wave.SetEndFrame(2);
    wave.SetStartFrame(0);

    GltfDocument document;
    const GltfExportReport report = AddModel(document, actor, nullptr, &animations, {});
    EXPECT_EQ(report.StandInNormals, 1);
    const tinygltf::Model model = RoundTrip(document, "morph.gltf");
    const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
    ASSERT_EQ(primitive.targets.size(), 2u);
    const std::vector<float> base = AccessorFloats(model, primitive.attributes.at("POSITION"));
    const std::vector<float> st = AccessorFloats(model, primitive.attributes.at("TEXCOORD_0"));
    EXPECT_EQ(st, (std::vector<float>{0, 1, 1, 1, 0, 0}));  // t flipped into glTF's v
    for (std::size_t t = 0; t < 2; ++t) {
        const std::vector<float> moved = AccessorFloats(model, primitive.targets[t].at("POSITION"));
        const std::vector<float> turned = AccessorFloats(model, primitive.targets[t].at("NORMAL"));
        const float s = static_cast<float>(t + 2);
        EXPECT_EQ(base[3] + moved[3], s);
        EXPECT_EQ(base[7] + moved[7], s);
        for (const float d : turned) EXPECT_EQ(d, 0.0f);  // the stand-in keeps the first frame's normal
    }
    ASSERT_EQ(model.animations.size(), 1u);
    EXPECT_EQ(model.animations[0].name, "wave");
    const tinygltf::AnimationSampler& sampler = model.animations[0].samplers.at(0);
    EXPECT_EQ(sampler.interpolation, "LINEAR");
    EXPECT_EQ(AccessorFloats(model, sampler.input), (std::vector<float>{0, 0.1f, 0.2f, 0.3f}));
    // Frames 0, 1, 2 and back to 0, as weights of the targets for frames 1 and 2.
    EXPECT_EQ(AccessorFloats(model, sampler.output), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(model.animations[0].channels.at(0).target_path, "weights");
}

// Sparse scalars read back as zeros with their values at their indices, with
// the index type the count needs, and as zeros alone without any index.
TEST(GltfExport, SparseScalarsAreZerosButAtTheirIndices) {
    struct Case {
        std::size_t count;
        std::vector<uint32_t> indices;
        int indexType;  // -1: no sparse part
    };
    const std::vector<Case> cases{{3, {1}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE},
                                  {256, {0, 17, 255}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE},
                                  {257, {256}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                  {65536, {3, 65535}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                  {65537, {0, 65536}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                                  {5, {}, -1}};
    GltfDocument document;
    std::vector<int> accessors;
    for (const Case& c : cases) {
        std::vector<float> values;
        for (const uint32_t i : c.indices) values.push_back(static_cast<float>(i) + 0.5f);
        accessors.push_back(document.AddSparseScalars(c.count, c.indices, values));
    }
    const tinygltf::Model model = RoundTrip(document, "sparse.glb");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(accessors[k]));
        EXPECT_EQ(accessor.bufferView, -1) << c.count;
        EXPECT_EQ(accessor.sparse.isSparse, c.indexType >= 0) << c.count;
        if (c.indexType >= 0) {
            EXPECT_EQ(accessor.sparse.indices.componentType, c.indexType) << c.count;
        }
        std::vector<float> expected(c.count, 0.0f);
        for (const uint32_t i : c.indices) expected[i] = static_cast<float>(i) + 0.5f;
        EXPECT_TRUE(AccessorFloats(model, accessors[k]) == expected) << c.count;
    }
}

// Frames that hold an earlier frame's vertices or normals (a pose held over
// several frames) refer to that frame's accessor; every frame still reads
// back as the base plus its target.
TEST(GltfExport, FramesThatRepeatShareTheirTargetsAccessors) {
    const std::vector<TAffineVector> a{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, b{{0, 0, 1}, {2, 0, 0}, {0, 2, 0}},
        c{{0, 0, 2}, {3, 0, 0}, {0, 3, 0}};
    const std::vector<TAffineVector> up{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, side{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        back{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    struct Frame {
        std::vector<TAffineVector> vertices, normals;
        int positionLike, normalLike;  // the frame whose target accessor it must use
    };
    // Frame 0 is the base; frames 4 and 5 hold its vertices again (targets of
    // zeros, not the base's own accessor).
    const std::vector<Frame> frames{{a, up, 0, 0},   {b, side, 1, 1}, {c, side, 2, 1},
                                    {b, back, 1, 3}, {a, back, 4, 3}, {a, up, 4, 5}};
    TGLActor actor;
    auto& object = actor.MeshObjects().Add<TMorphableMeshObject>();
    object.SetMode(mmFaceGroups);
    for (int k = 0; k < 3; ++k) {
        object.Vertices().Add(a[static_cast<std::size_t>(k)]);
        object.Normals().Add(up[static_cast<std::size_t>(k)]);
    }
    auto& group = object.FaceGroups().Add<TFGVertexIndexList>();
    for (const int i : {0, 1, 2}) group.Add(i);
    for (const Frame& frame : frames) {
        auto& target = object.MorphTargets().Add();
        for (const TAffineVector& v : frame.vertices) target.Vertices().Add(v);
        for (const TAffineVector& n : frame.normals) target.Normals().Add(n);
    }
    GltfDocument document;
    AddModel(document, actor, nullptr, nullptr, {});
    const tinygltf::Model model = RoundTrip(document, "held.glb");
    const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
    ASSERT_EQ(primitive.targets.size(), frames.size() - 1);
    const std::vector<float> base = AccessorFloats(model, primitive.attributes.at("POSITION"));
    const std::vector<float> baseNormals = AccessorFloats(model, primitive.attributes.at("NORMAL"));
    const auto targetOf = [&](int frame) { return primitive.targets[static_cast<std::size_t>(frame - 1)]; };
    for (int f = 1; f < static_cast<int>(frames.size()); ++f) {
        const Frame& frame = frames[static_cast<std::size_t>(f)];
        EXPECT_EQ(targetOf(f).at("POSITION"), targetOf(frame.positionLike).at("POSITION")) << f;
        EXPECT_EQ(targetOf(f).at("NORMAL"), targetOf(frame.normalLike).at("NORMAL")) << f;
        const std::vector<float> moved = AccessorFloats(model, targetOf(f).at("POSITION"));
        const std::vector<float> turned = AccessorFloats(model, targetOf(f).at("NORMAL"));
        ASSERT_EQ(moved.size(), 9u);
        ASSERT_EQ(turned.size(), 9u);
        // One vertex per corner, in corner order.
        for (std::size_t v = 0; v < 3; ++v) {
            const float* want = &frame.vertices[v].x;
            const float* normal = &frame.normals[v].x;
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(base[3 * v + k] + moved[3 * v + k], want[k]) << f << " " << v;
                EXPECT_EQ(baseNormals[3 * v + k] + turned[3 * v + k], normal[k]) << f << " " << v;
            }
        }
    }
    // The base's positions, normals and indices, and the targets' three
    // distinct vertex lists (b, c, a) and normal lists (side, back, up).
    EXPECT_EQ(model.accessors.size(), 3u + 3u + 3u);
}

// A .glb's lengths and padding (the binary chunk is written from the
// document's buffer, the JSON chunk from tinygltf's text), for buffers of
// every length modulo 4 and for none: byte indices, one byte each.
TEST(GltfExport, GlbChunksAreFramedAndPadded) {
    for (const std::size_t bufferBytes : {0, 3, 6, 9, 12}) {
        GltfDocument document;
        std::vector<uint32_t> indices;
        std::string indexBytes;
        for (std::size_t i = 0; i < bufferBytes; ++i) {
            indices.push_back(static_cast<uint32_t>(i));
            indexBytes.push_back(static_cast<char>(i));
        }
        if (bufferBytes > 0) document.AddIndices(indices, bufferBytes);
        const std::string bytes = document.Serialize(GltfContainer::Binary).Joined();
        const auto word = [&](std::size_t at) {
            uint32_t value = 0;
            for (std::size_t k = 4; k-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + k));
            return value;
        };
        ASSERT_EQ(bytes.substr(0, 4), "glTF");
        EXPECT_EQ(word(4), 2u);
        EXPECT_EQ(word(8), bytes.size()) << bufferBytes;
        EXPECT_EQ(bytes.size() % 4, 0u);
        const uint32_t jsonBytes = word(12);
        EXPECT_EQ(bytes.substr(16, 4), "JSON");
        EXPECT_EQ(jsonBytes % 4, 0u);
        if (bufferBytes == 0) {
            EXPECT_EQ(20 + jsonBytes, bytes.size());
        } else {
            const std::size_t padded = (bufferBytes + 3) / 4 * 4;
            EXPECT_EQ(word(20 + jsonBytes), padded);
            EXPECT_EQ(bytes.substr(24 + jsonBytes, 4), std::string("BIN\0", 4));
            EXPECT_EQ(bytes.substr(28 + jsonBytes, bufferBytes), indexBytes);
            EXPECT_EQ(bytes.substr(28 + jsonBytes + bufferBytes), std::string(padded - bufferBytes, '\0'));
        }
        const tinygltf::Model model = RoundTrip(document, "indices.glb");
        if (bufferBytes == 0) {
            EXPECT_TRUE(model.buffers.empty());
        } else {
            ASSERT_EQ(model.buffers.size(), 1u);
            EXPECT_EQ(model.buffers[0].uri, "");
            EXPECT_EQ(model.buffers[0].data.size(), bufferBytes);
            EXPECT_EQ(AccessorIndices(model, 0), indices);
        }
    }
}

// The buffer grows by blocks (of 1 MiB) that are written as they are: arrays that fill
// a block, that do not fit in what is left of one, that are larger than a
// block, and of lengths that need padding, each read back where its
// accessor says, and indices already written found again in an earlier block.
TEST(GltfExport, ArraysKeepTheirPlacesAcrossTheBuffersBlocks) {
    GltfDocument document;
    std::vector<std::vector<float>> arrays;
    std::vector<int> accessors;
    const std::vector<uint32_t> indices{0, 1, 2};  // 3 bytes: the next array is padded
    const int firstIndices = document.AddIndices(indices, 3);
    float next = 0;
    for (const std::size_t floats : {200'000, 62'143, 5, 150'000, 120'000, 300'000, 7}) {
        std::vector<float> values(floats);
        for (float& v : values) v = next++;
        accessors.push_back(document.AddScalars(values));
        arrays.push_back(std::move(values));
    }
    EXPECT_EQ(document.AddIndices(indices, 3), firstIndices);
    const int lastIndices = document.AddIndices({2, 1, 0}, 3);
    // A .glb, whose binary chunk is written block after block.
    const tinygltf::Model model = RoundTrip(document, "blocks.glb");
    ASSERT_EQ(model.accessors.size(), accessors.size() + 2);
    EXPECT_EQ(AccessorIndices(model, firstIndices), indices);
    EXPECT_EQ(AccessorIndices(model, lastIndices), (std::vector<uint32_t>{2, 1, 0}));
    for (std::size_t k = 0; k < arrays.size(); ++k) EXPECT_TRUE(AccessorFloats(model, accessors[k]) == arrays[k]) << k;
}

TEST(GltfExport, OnlyGlbAndGltfNamesAreAccepted) {
    EXPECT_EQ(ContainerForPath("a.GLB"), GltfContainer::Binary);
    EXPECT_EQ(ContainerForPath("dir.x/a.gltf"), GltfContainer::Json);
    EXPECT_THROW(ContainerForPath("a.obj"), Exception);
    EXPECT_THROW(ContainerForPath("glb"), Exception);
}

// A skin is embedded as it is only when the program could load it: its header
// is read first. One that claims more than a texture may have is left out,
// one too large for the picture memory goes in as the program decodes it
// (scaled down, as PNG), and every picture left out is noted with its reason.
TEST(GltfExport, SkinsAreEmbeddedAsTheProgramWouldLoadThem) {
    TempDirectory folder;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    std::string claims16384 = EncodeTestJPEG(TestPattern(16, 16, 3));
    SetJPEGFrameSize(claims16384, 16384, 16384);
    std::string claims65535 = EncodeTestPNG(TestPattern(16, 16, 3));
    for (const std::size_t at : {16u, 20u}) claims65535.replace(at, 4, std::string("\0\0\xFF\xFF", 4));
    struct Case {
        const char* what;
        std::filesystem::path skin;
        const char* mimeType;  // of the embedded image, or null for none
        int side;              // of the embedded image
        const char* note;      // part of the one note expected, or null for none
    };
    const Case cases[] = {
        {"a JPEG skin", write("skin.jpg", EncodeTestJPEG(TestPattern(16, 16, 3))), "image/jpeg", 16, nullptr},
        {"a PNG skin", write("skin.png", EncodeTestPNG(TestPattern(16, 16, 3))), "image/png", 16, nullptr},
        {"a BMP skin", write("skin.bmp", EncodeTestBMP(TestPattern(16, 16, 3), false)), "image/png", 16, nullptr},
        {"a JPEG claiming 16384 pixels a side", write("huge.jpg", claims16384), nullptr, 0,
         "its header claims 16384 x 16384 pixels, which no texture may have (1 to 8192 per side)"},
        {"a PNG claiming 65535 pixels a side", write("huge.png", claims65535), nullptr, 0,
         "its header claims 65535 x 65535 pixels"},
        {"a JPEG too large for the picture memory", write("large.jpg", EncodeTestJPEG(TestPattern(512, 512, 3))),
         "image/png", 256, nullptr},
        {"a PNG too large for the picture memory", write("large.png", EncodeTestPNG(TestPattern(512, 512, 3))),
         nullptr, 0, "512 x 512 pixels need 2 MB, more than the picture memory has left (1 MB of 1 MB)"},
        {"a missing skin", folder / "missing.jpg", nullptr, 0, "not embedded: Cannot read"},
    };
    // A megabyte: the 512 x 512 pictures (2.25 MB as textures) do not fit whole.
    SetPictureMemoryBudget(1);
    for (const Case& c : cases) {
        TGLFreeForm mesh;
        AddQuad(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        ModelGltfOptions options;
        options.Skin = c.skin;
        GltfDocument document;
        const GltfExportReport report = AddModel(document, mesh, nullptr, nullptr, options);
        const tinygltf::Model model = RoundTrip(document, "skin.glb");
        EXPECT_EQ(report.PicturesEmbedded, c.mimeType ? 1 : 0) << c.what;
        ASSERT_EQ(model.images.size(), c.mimeType ? 1u : 0u) << c.what;
        if (c.mimeType) {
            EXPECT_EQ(model.images[0].mimeType, c.mimeType) << c.what;
            EXPECT_EQ(model.images[0].width, c.side) << c.what;
        }
        if (c.note) {
            ASSERT_EQ(report.Notes.size(), 2u) << c.what;  // the picture, and the faces left untextured
            EXPECT_NE(report.Notes[0].find(c.note), std::string::npos) << c.what << ": " << report.Notes[0];
            EXPECT_NE(report.Notes[0].find(c.skin.string()), std::string::npos) << c.what << ": " << report.Notes[0];
        } else {
            EXPECT_EQ(report.Notes, std::vector<std::string>()) << c.what;
        }
    }
    SetPictureMemoryBudget(kDefaultPictureMemoryMegabytes);
    EXPECT_EQ(PictureMemoryInUse(), 0u);  // every picture decoded was given back
}

// An animation whose frames the model does not have is left out with a note,
// as is a skin that was not found.
TEST(GltfExport, WhatIsLeftOutIsNoted) {
    TGLActor actor;
    auto& object = actor.MeshObjects().Add<TMorphableMeshObject>();
    object.SetMode(mmFaceGroups);
    for (int k = 0; k < 3; ++k) {
        object.Vertices().Add(TAffineVector{static_cast<float>(k), static_cast<float>(k * k), 0});
        object.Normals().Add(TAffineVector{0, 0, 1});
    }
    auto& group = object.FaceGroups().Add<TFGVertexIndexList>();
    for (const int i : {0, 1, 2}) group.Add(i);
    for (int f = 0; f < 2; ++f) {
        auto& target = object.MorphTargets().Add();
        target.Vertices() = object.Vertices();
        target.Normals() = object.Normals();
    }
    // As an animation list file gives them (the numbers as written): the
    // character's list on its weapon, which has fewer frames.
    TActorAnimations animations(nullptr);
    std::istringstream list("AAF\r\n3\r\nstand,0,1\r\nrun,1,5\r\njump\xC2\x9B,7,9\r\n");
    animations.LoadFromStream(list);
    ModelGltfOptions options;
    options.NoSkinReason = "no skin found beside \"x.md2\"";
    GltfDocument document;
    const GltfExportReport report = AddModel(document, actor, nullptr, &animations, options);
    EXPECT_EQ(document.Model().animations.size(), 1u);
    EXPECT_EQ(report.Notes,
              (std::vector<std::string>{
                  "The faces without a material of their own are exported untextured: no skin found beside \"x.md2\"",
                  "Animation \"run\" (frames 1 to 5) left out: the model has frames 0 to 1 only",
                  "Animation \"jump\\u009B\" (frames 7 to 9) left out: the model has frames 0 to 1 only"}));
    EXPECT_EQ(GltfWrittenText("out/x.glb", document, report),
              "wrote \"out/x.glb\" (glTF binary): 1 mesh, 1 animation, 0 pictures embedded");
}

// Skins and node animations are not written: a model that has them (read from
// glTF) is exported as it stands, and the notes say what the file lost.
TEST(GltfExport, ASkeletonLeftOutIsNoted) {
    TGLFreeForm mesh;
    AddQuad(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    TSkeleton& skeleton = mesh.Skeleton();
    skeleton.Nodes().resize(3);
    skeleton.Skins().push_back({{1, 2}, {IdentityMatrix4d(), IdentityMatrix4d()}});
    skeleton.Animations().push_back({"wave", {{1, TChannelPath::Rotation, TKeyInterpolation::Linear, {0, 1},
                                               {0, 0, 0, 1, 0, 0, 0, 1}, 4}}});
    GltfDocument document;
    const GltfExportReport report = AddModel(document, mesh, nullptr, nullptr, {});
    EXPECT_EQ(document.Model().meshes.size(), 1u);
    EXPECT_TRUE(document.Model().animations.empty());
    EXPECT_EQ(report.Notes, (std::vector<std::string>{
                                "The skins and node animations left out (1 skin of 2 joints, 1 animation): the meshes "
                                "are written as they stand, in the pose they were loaded in"}));
}
