// Writes a skinned figure as glTF for the frame benchmark: a person of five
// tubes (body, two legs, two arms), 24 vertices round and 42 rings each, 5,040
// vertices in all, on a skeleton of nine joints, with the animations "stand"
// (breathing) and "run" (legs and arms swinging, knees bending), LINEAR keys.
//
//   skinned_figure OUTPUT.glb|OUTPUT.gltf

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "GltfFixture.h"

namespace {

constexpr int kAround = 24;
constexpr int kRings = 42;

struct Joint {
    const char* name;
    int parent;
    float x, y, z;  // translation from the parent, glTF's axes (y up), metres
};

// Hips at 0.9 m; the body's top at 1.75 m.
constexpr Joint kJoints[] = {
    {"hips", -1, 0, 0.9f, 0},        {"chest", 0, 0, 0.35f, 0},        {"left thigh", 0, 0.12f, 0, 0},
    {"left shin", 2, 0, -0.45f, 0},  {"right thigh", 0, -0.12f, 0, 0}, {"right shin", 4, 0, -0.45f, 0},
    {"left arm", 1, 0.24f, 0.15f, 0}, {"right arm", 1, -0.24f, 0.15f, 0}, {"head", 1, 0, 0.3f, 0},
};
constexpr int kJointCount = std::size(kJoints);

std::array<float, 3> RestPosition(int joint) {
    std::array<float, 3> p{0, 0, 0};
    for (int j = joint; j >= 0; j = kJoints[j].parent) {
        p[0] += kJoints[j].x;
        p[1] += kJoints[j].y;
        p[2] += kJoints[j].z;
    }
    return p;
}

// A tube from bottom to top (heights in metres) around x, z of the given
// radius; each ring hangs on joint lower below the middle height and joint
// upper above it, blended over the middle fifth.
struct Tube {
    float x, z, bottom, top, radius;
    int lower, upper;
};

constexpr Tube kTubes[] = {
    {0, 0, 0.85f, 1.75f, 0.16f, 0, 1},          // body: hips, then chest
    {0.12f, 0, 0.0f, 0.9f, 0.07f, 3, 2},        // left leg: shin, then thigh
    {-0.12f, 0, 0.0f, 0.9f, 0.07f, 5, 4},       // right leg
    {0.24f, 0, 0.75f, 1.4f, 0.05f, 6, 6},       // left arm
    {-0.24f, 0, 0.75f, 1.4f, 0.05f, 7, 7},      // right arm
};

struct Mesh {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> joints, indices;
    std::vector<float> weights;
};

void AddTube(const Tube& tube, Mesh& mesh) {
    const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    for (int ring = 0; ring < kRings; ++ring) {
        const float f = static_cast<float>(ring) / (kRings - 1);
        const float y = tube.bottom + (tube.top - tube.bottom) * f;
        const float upperShare = std::clamp((f - 0.4f) / 0.2f, 0.0f, 1.0f);
        for (int a = 0; a < kAround; ++a) {
            const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(a) / kAround;
            const float c = std::cos(angle), s = std::sin(angle);
            mesh.positions.insert(mesh.positions.end(), {tube.x + tube.radius * c, y, tube.z + tube.radius * s});
            mesh.normals.insert(mesh.normals.end(), {c, 0, s});
            mesh.joints.insert(mesh.joints.end(), {static_cast<std::uint32_t>(tube.lower),
                                                   static_cast<std::uint32_t>(tube.upper), 0, 0});
            mesh.weights.insert(mesh.weights.end(), {1 - upperShare, upperShare, 0, 0});
        }
    }
    for (std::uint32_t ring = 0; ring + 1 < kRings; ++ring)
        for (std::uint32_t a = 0; a < kAround; ++a) {
            const std::uint32_t b = (a + 1) % kAround;
            const std::uint32_t p = first + ring * kAround, q = p + kAround;
            mesh.indices.insert(mesh.indices.end(), {p + a, q + a, p + b, p + b, q + a, q + b});
        }
}

// A rotation about x by angle (radians), as a quaternion x, y, z, w.
std::vector<float> AboutX(float angle) { return {std::sin(angle / 2), 0, 0, std::cos(angle / 2)}; }

// An animation of name whose joints turn about x through the angles given per
// key (one list per joint, radians), over seconds.
nlohmann::json Animation(GltfFixture& gltf, const std::string& name, float seconds,
                         const std::vector<std::pair<int, std::vector<float>>>& turns) {
    nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
    for (const auto& [joint, angles] : turns) {
        std::vector<float> times, rotations;
        for (std::size_t k = 0; k < angles.size(); ++k) {
            times.push_back(seconds * static_cast<float>(k) / static_cast<float>(angles.size() - 1));
            const std::vector<float> q = AboutX(angles[k]);
            rotations.insert(rotations.end(), q.begin(), q.end());
        }
        channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", 1 + joint}, {"path", "rotation"}}}});
        samplers.push_back({{"input", gltf.AddFloats(times, "SCALAR")},
                            {"output", gltf.AddFloats(rotations, "VEC4")},
                            {"interpolation", "LINEAR"}});
    }
    return {{"name", name}, {"samplers", samplers}, {"channels", channels}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " OUTPUT.glb|OUTPUT.gltf\n";
        return 2;
    }
    Mesh mesh;
    for (const Tube& tube : kTubes) AddTube(tube, mesh);

    GltfFixture gltf;
    const int mesh_node = gltf.AddMeshNode({{"POSITION", gltf.AddFloats(mesh.positions, "VEC3")},
                                            {"NORMAL", gltf.AddFloats(mesh.normals, "VEC3")},
                                            {"JOINTS_0", gltf.AddUnsigned(mesh.joints, "VEC4", 5121)},
                                            {"WEIGHTS_0", gltf.AddFloats(mesh.weights, "VEC4")}},
                                           gltf.AddUnsigned(mesh.indices, "SCALAR", 5125));
    gltf.doc["nodes"][mesh_node]["skin"] = 0;

    // The joints are nodes 1 .. kJointCount, the hips a root of the scene.
    std::vector<float> inverseBinds;
    nlohmann::json jointNodes = nlohmann::json::array();
    for (int j = 0; j < kJointCount; ++j) {
        nlohmann::json node = {{"name", kJoints[j].name}, {"translation", {kJoints[j].x, kJoints[j].y, kJoints[j].z}}};
        gltf.doc["nodes"].push_back(node);
        jointNodes.push_back(1 + j);
        const auto [x, y, z] = RestPosition(j);
        inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1});
    }
    for (int j = 1; j < kJointCount; ++j) gltf.doc["nodes"][1 + kJoints[j].parent]["children"].push_back(1 + j);
    gltf.doc["scenes"][0]["nodes"].push_back(1);
    gltf.doc["skins"] = {{{"joints", jointNodes}, {"inverseBindMatrices", gltf.AddFloats(inverseBinds, "MAT4")}}};

    const float swing = 0.6f, knee = 0.9f;
    gltf.doc["animations"] = {
        Animation(gltf, "stand", 2, {{1, {0, 0.05f, 0}}, {6, {0, 0.08f, 0}}, {7, {0, 0.08f, 0}}}),
        Animation(gltf, "run", 0.8f,
                  {{2, {swing, 0, -swing, 0, swing}},
                   {3, {0, -knee, 0, -knee, 0}},
                   {4, {-swing, 0, swing, 0, -swing}},
                   {5, {0, -knee, 0, -knee, 0}},
                   {6, {-swing, 0, swing, 0, -swing}},
                   {7, {swing, 0, -swing, 0, swing}},
                   {1, {0.15f, 0.1f, 0.15f, 0.1f, 0.15f}}}),
    };
    try {
        gltf.Write(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    std::cout << argv[1] << ": " << mesh.positions.size() / 3 << " vertices, " << mesh.indices.size() / 3
              << " triangles, " << kJointCount << " joints\n";
    return 0;
}
