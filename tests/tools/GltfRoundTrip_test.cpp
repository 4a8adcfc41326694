// The tools' glTF files read back with tinygltf and compared, within float
// precision, with what the tools report otherwise: veldt-model's JSON for the
// character (frame k = base + target k) and the mushroom, and veldt-landscape's
// --raw heights for the landscape, placed as the program draws it.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GltfReading.h"
#include "TempDirectory.h"
#include "base/FileReading.h"
#include "tools/landscape_tool/HeightExport.h"

namespace {

// The command goes through the shell, which is what makes the callers' redirections work. The
// fatal assertion leaves only this function, so a caller carries on after a failed command.
void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A file that is missing or empty makes parse throw, which ends the calling test.
nlohmann::json ReadJson(const std::filesystem::path& path) {
    std::ifstream stream(path);
    return nlohmann::json::parse(stream);
}

// The generated assets are shared by the whole suite through data_, since making them once is
// enough for tests that only read them. Each test gets its own work_ directory for what it writes,
// because gtest builds a new fixture object per test.
class GltfRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data_ = new TempDirectory();
        RunTool(std::string(VELDT_ASSETS) + " --output " + data_->path().string() + " > /dev/null");
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    static TempDirectory* data_;
    TempDirectory work_;
};
// Stays null outside the suite's run; SetUpTestSuite fills it before the first test and
// TearDownTestSuite deletes it after the last.
TempDirectory* GltfRoundTrip::data_ = nullptr;

// The JSON's triangles (vertex indices of each fgTriangles group, in order),
// their positions in a given frame's vertex list.
std::vector<float> TrianglePositions(const nlohmann::json& object, const nlohmann::json& vertices) {
    // Vertices are written out once per corner, nine floats a triangle, so the comparison does not
    // depend on how either side numbers or shares its vertices. The order of triangles and corners
    // does matter.
    std::vector<float> positions;
    for (const auto& group : object["face_groups"])
        for (const int index : group["vertex_indices"])
            for (int c = 0; c < 3; ++c) positions.push_back(vertices[static_cast<std::size_t>(index)][c].get<float>());
    return positions;
}

// The primitive's triangles' positions with the first frame moved by target (-1: none).
std::vector<float> GltfTrianglePositions(const tinygltf::Model& model, int target) {
    std::vector<float> positions;
    for (const tinygltf::Primitive& primitive : model.meshes.at(0).primitives) {
        // Indices count from the start of their own primitive's vertices, so positions are fetched
        // and expanded one primitive at a time. The result matches TrianglePositions only if the
        // primitives follow the order of the face groups.
        std::vector<float> p = AccessorFloats(model, primitive.attributes.at("POSITION"));
        if (target >= 0) {
            const std::vector<float> moved =
                AccessorFloats(model, primitive.targets.at(static_cast<std::size_t>(target)).at("POSITION"));
            // A morph target holds displacements, not positions, so it is added to the base at
            // full weight: base 2.0 with target 0.5 gives 2.5.
            for (std::size_t k = 0; k < p.size(); ++k) p[k] += moved[k];
        }
        for (const uint32_t index : AccessorIndices(model, primitive.indices))
            for (int c = 0; c < 3; ++c) positions.push_back(p[3 * index + static_cast<std::size_t>(c)]);
    }
    return positions;
}

// The sizes are asserted first because the loop indexes both vectors by the same k.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    int shown = 0;
    for (std::size_t k = 0; k < actual.size(); ++k) {
        // The tolerance is absolute up to magnitude 1 and relative beyond it: 0.00001 for an
        // expected 0.5, but 0.002 for an expected 200.
        const float tolerance = 1e-5f * std::max(1.0f, std::fabs(expected[k]));
        // The counter is reached only on a mismatch, so at most five differences are printed for
        // one comparison, however many components are off.
        if (std::fabs(actual[k] - expected[k]) > tolerance && shown++ < 5)
            ADD_FAILURE() << what << " component " << k << ": " << actual[k] << " instead of " << expected[k];
    }
}

}  // namespace

TEST_F(GltfRoundTrip, CharacterFramesAreTheBasePlusTheirTargets) {
    const auto glb = work_ / "waste.glb";
    const auto report = work_ / "waste.json";
    RunTool(std::string(VELDT_MODEL) + " --actor --aaf " + (data_->path() / "Quake2Animations.aaf").string() + " " +
        (data_->path() / "waste.md2").string() + " --gltf " + glb.string() + " > " + report.string());
    const nlohmann::json json = ReadJson(report);
    const nlohmann::json& object = json["mesh_objects"][0];
    const nlohmann::json& frames = object["morph_targets"];
    // Frame 0 is the base mesh itself, so 198 frames leave 197 morph targets.
    ASSERT_EQ(frames.size(), 198u);
    const tinygltf::Model model = LoadGltf(glb);
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.meshes[0].primitives.at(0).targets.size(), 197u);
    ExpectNear(GltfTrianglePositions(model, -1), TrianglePositions(object, frames[0]["vertices"]), "frame 0");
    // Samples the first and last targets and two between. Targets count from zero while frame 0
    // has none, so frame k is target k - 1: frame 197 uses target 196, the last one.
    for (const int k : {1, 40, 100, 197})
        ExpectNear(GltfTrianglePositions(model, k - 1), TrianglePositions(object, frames[static_cast<std::size_t>(k)]["vertices"]),
                   "frame " + std::to_string(k));
    // Equal counts are asserted before the loop, which uses one index for both lists and so also
    // requires the same order.
    ASSERT_EQ(model.animations.size(), json["animations"].size());
    for (std::size_t a = 0; a < model.animations.size(); ++a)
        EXPECT_EQ(model.animations[a].name, json["animations"][a]["name"].get<std::string>());
}

TEST_F(GltfRoundTrip, MushroomTrianglesAreTheInspectorsInBothOrientations) {
    // Both passes use the same file names, so each run's output replaces the one before and must
    // be read within its own pass.
    for (const bool invert : {false, true}) {
        const auto glb = work_ / "mushroom.glb";
        const auto report = work_ / "mushroom.json";
        RunTool(std::string(VELDT_MODEL) + (invert ? " --invert " : " ") + (data_->path() / "mushroom.3ds").string() +
            " --gltf " + glb.string() + " > " + report.string());
        const nlohmann::json json = ReadJson(report);
        const nlohmann::json& object = json["mesh_objects"][0];
        std::vector<float> expected = TrianglePositions(object, object["vertices"]);
        // The corners of a triangle start at t, t + 3 and t + 6, so swapping the last two turns A,
        // B, C into A, C, B and reverses the winding while the first corner stays.
        if (invert) {
            // Drawn with the front faces turned: each triangle's last two corners swapped.
            for (std::size_t t = 0; t + 9 <= expected.size(); t += 9)
                for (int c = 0; c < 3; ++c) std::swap(expected[t + 3 + static_cast<std::size_t>(c)], expected[t + 6 + static_cast<std::size_t>(c)]);
        }
        const tinygltf::Model model = LoadGltf(glb);
        ExpectNear(GltfTrianglePositions(model, -1), expected, invert ? "inverted" : "default");
        // The normals are the reader's (scaled to unit length), inverted ones included.
        const std::vector<float> normals = AccessorFloats(model, model.meshes[0].primitives[0].attributes.at("NORMAL"));
        const std::vector<float> positions = AccessorFloats(model, model.meshes[0].primitives[0].attributes.at("POSITION"));
        // Counts the glTF vertices for which the report has a vertex with both the same position
        // and the same normal. The search goes by position because the two vertex lists need not
        // share numbering or length.
        std::size_t matched = 0;
        for (std::size_t v = 0; v * 3 < positions.size(); ++v) {
            for (std::size_t s = 0; s < object["vertices"].size(); ++s) {
                const auto& p = object["vertices"][s];
                // Positions are compared exactly, so the report must print enough digits to give
                // back the same float.
                if (p[0].get<float>() != positions[3 * v] || p[1].get<float>() != positions[3 * v + 1] ||
                    p[2].get<float>() != positions[3 * v + 2])
                    continue;
                const auto& n = object["normals"][s];
                // Reported normals may have any length, so they are scaled before comparing: (0,
                // 0, 2) becomes (0, 0, 1). A zero normal would give NaN, which fails the
                // comparisons and leaves the vertex unmatched by it.
                const float length = std::hypot(n[0].get<float>(), n[1].get<float>(), n[2].get<float>());
                // When only the normal differs the search goes on, since several reported vertices
                // can share a position with different normals.
                if (std::fabs(n[0].get<float>() / length - normals[3 * v]) < 1e-5f &&
                    std::fabs(n[1].get<float>() / length - normals[3 * v + 1]) < 1e-5f &&
                    std::fabs(n[2].get<float>() / length - normals[3 * v + 2]) < 1e-5f) {
                    ++matched;
                    // Stopping here counts each glTF vertex at most once; otherwise duplicates in
                    // the report could make up for vertices that found no match.
                    break;
                }
            }
        }
        EXPECT_EQ(matched * 3, positions.size()) << (invert ? "inverted" : "default");
    }
}

// Depth 5: 32 x 32 cells in 2 x 2 tiles of 16. The program's terrain has its
// first map index along world -x, the second along +z, and heights (rounded
// to whole map units as the tiles hold them) along +y at MapSize / 128 per 128
// map units.
TEST_F(GltfRoundTrip, LandscapeTilesLieWhereTheProgramDrawsTheHeights) {
    for (const bool landCover : {false, true}) {
        const auto glb = work_ / "land.glb";
        const auto raw = work_ / "land.raw";
        RunTool(std::string(VELDT_LANDSCAPE) + " --depth 5 --seed 3" + (landCover ? " --land-cover" : "") + " --raw " +
            raw.string() + " --gltf " + glb.string() + " 2> /dev/null");
        // 32 cells in a row have 33 corners, and the heights belong to the corners.
        const int side = 33;
        const HeightRows heights = ReadRawHeights(raw, side);
        const tinygltf::Model model = LoadGltf(glb);
        ASSERT_EQ(model.nodes.size(), 4u);
        // The first operand is a double on purpose: with integers 32 / 128 would already be 0. The
        // scale is 0.001953125, so a height of 512 map units is drawn at 1.0.
        const double heightScale = 32.0 / 128 / 128;
        std::vector<int> covered(side * side, 0);
        for (const tinygltf::Mesh& mesh : model.meshes) {
            const tinygltf::Primitive& primitive = mesh.primitives.at(0);
            const std::vector<float> p = AccessorFloats(model, primitive.attributes.at("POSITION"));
            const std::vector<float> n = AccessorFloats(model, primitive.attributes.at("NORMAL"));
            for (std::size_t v = 0; v * 3 < p.size(); ++v) {
                // Undoes the placement: world x is the negated first map index, so a vertex at x =
                // -5, z = 7 is looked up as heights[5][7].
                const float x = -p[3 * v], z = p[3 * v + 2];
                // Whole numbers are required exactly, since x and z are cast to indices below and
                // a cast would hide a fraction.
                ASSERT_EQ(x, std::nearbyint(x));
                ASSERT_EQ(z, std::nearbyint(z));
                // This has to be fatal and come before the lookups, because x and z index both
                // heights and covered.
                ASSERT_TRUE(x >= 0 && x < side && z >= 0 && z < side) << x << " " << z;
                const float h = heights[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)];
                EXPECT_NEAR(p[3 * v + 1], std::nearbyint(h) * heightScale, 1e-5) << x << " " << z;
                // A flag rather than a count, since vertices on a border can occur in more than
                // one tile.
                covered[static_cast<std::size_t>(x) * side + static_cast<std::size_t>(z)] = 1;
            }
            // Two triangles a cell, each wound counter-clockwise seen from above
            // (its face normal agrees with its vertices' normals).
            const std::vector<uint32_t> indices = AccessorIndices(model, primitive.indices);
            EXPECT_EQ(indices.size(), 16u * 16u * 6u);
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                const float* a = &p[3 * indices[t]];
                const float* b = &p[3 * indices[t + 1]];
                const float* c = &p[3 * indices[t + 2]];
                // The two edges leaving corner a; their cross product below is the face normal.
                // With a at the origin, b = (0, 0, 1) and c = (1, 0, 0) its y is 1 * 1 - 0 * 0 =
                // 1, so that order faces up.
                const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const float face[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const float* normal = &n[3 * indices[t]];
                // Strictly greater than zero, so a triangle that is vertical or has no area fails
                // as well as one facing down.
                ASSERT_GT(face[1], 0) << "triangle " << t / 3 << " of " << mesh.name;
                ASSERT_GT(face[0] * normal[0] + face[1] * normal[1] + face[2] * normal[2], 0);
            }
        }
        // Every grid corner must have been met in some tile, which rules out gaps. A failing k
        // stands for x = k / 33 and z = k % 33, so 34 is corner (1, 1).
        for (int k = 0; k < side * side; ++k) ASSERT_EQ(covered[static_cast<std::size_t>(k)], 1) << k;
        EXPECT_EQ(model.materials.size(), landCover ? 4u : 1u);
        if (!landCover) {
            // The ground picture travels inside the file.
            EXPECT_EQ(model.images.at(0).uri, "");
            // tinygltf leaves this at -1 for an image without a buffer view, so the check shows
            // the picture's bytes lie in the file's buffer.
            EXPECT_GE(model.images.at(0).bufferView, 0);
            EXPECT_EQ(model.images.at(0).mimeType, "image/jpeg");
        }
    }
}
