#pragma once
// Small glTF 2.0 files made in tests: a JSON document whose arrays go into one
// binary buffer, written as .gltf (the buffer as a data URI) or as .glb.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class GltfFixture {
public:
    GltfFixture();

    nlohmann::json doc;  // asset, one scene, and the arrays added below
    std::string bin;     // the buffer's bytes

    // A buffer view over bytes appended to the buffer (4-byte aligned).
    int AddView(const std::string& bytes);
    // An accessor over new float data: type "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4".
    int AddFloats(const std::vector<float>& values, const std::string& type);
    // An accessor over new unsigned data of componentType 5121, 5123 or 5125.
    int AddUnsigned(const std::vector<std::uint32_t>& values, const std::string& type, int componentType);
    // A node with a mesh of one primitive with these attributes (and indices
    // when given, else -1); the node is added to the scene when root.
    int AddMeshNode(const nlohmann::json& attributes, int indices = -1, int mode = 4, bool root = true);

    // The document as a .gltf text (the buffer embedded) or a .glb.
    std::string Text() const;
    std::string Glb() const;
    void Write(const std::filesystem::path& path) const;
};

std::string Base64(const std::string& bytes);
