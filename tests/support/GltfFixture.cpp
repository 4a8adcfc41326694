/*
 * Builds a small glTF model in memory, as a JSON document in doc and its binary data in bin. Raw
 * bytes become a buffer view, accessors describe views, and mesh nodes refer to accessors; each
 * adding method returns the index that the next step needs. The output methods work on copies and
 * describe the buffer only then, when its final length is known, either embedding it as base64
 * text or appending it as a binary chunk.
 */
#include "GltfFixture.h"

#include <cstring>
#include <fstream>

GltfFixture::GltfFixture() {
    doc = {{"asset", {{"version", "2.0"}}},
           {"scene", 0},
           {"scenes", {{{"nodes", nlohmann::json::array()}}}},
           {"nodes", nlohmann::json::array()},
           {"meshes", nlohmann::json::array()},
           {"accessors", nlohmann::json::array()},
           {"bufferViews", nlohmann::json::array()}};
}

// Padding goes in before the offset is taken, so each view starts on a multiple of four: after a
// view of 6 bytes the next starts at 8, while the first keeps its length of 6.
int GltfFixture::AddView(const std::string& bytes) {
    while (bin.size() % 4) bin.push_back('\0');
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}});
    bin += bytes;
    return static_cast<int>(doc["bufferViews"].size()) - 1;
}

namespace {
// Turns a count of numbers into a count of elements; any type not listed is counted as 16 numbers.
int Components(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    return 16;
}
}  // namespace

int GltfFixture::AddFloats(const std::vector<float>& values, const std::string& type) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    nlohmann::json accessor = {{"bufferView", AddView(bytes)},
                               {"componentType", 5126},
                               {"count", values.size() / static_cast<std::size_t>(Components(type))},
                               {"type", type}};
    // glTF requires bounds on position accessors. Here every non-empty VEC3 gets them, normals
    // included.
    if (type == "VEC3" && !values.empty()) {
        std::vector<float> min(values.begin(), values.begin() + 3), max = min;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // i % 3 picks the component: 0, 5, 1, 2, 3, 4 gives min 0, 3, 1 and max 2, 5, 4.
            min[i % 3] = std::min(min[i % 3], values[i]);
            max[i % 3] = std::max(max[i % 3], values[i]);
        }
        accessor["min"] = min;
        accessor["max"] = max;
    }
    doc["accessors"].push_back(accessor);
    return static_cast<int>(doc["accessors"].size()) - 1;
}

int GltfFixture::AddUnsigned(const std::vector<std::uint32_t>& values, const std::string& type, int componentType) {
    // 5121 stores one byte per value, 5123 two and anything else four. Only the low bytes are
    // copied, so 300 stored as 5121 becomes 44.
    const std::size_t size = componentType == 5121 ? 1 : componentType == 5123 ? 2 : 4;
    std::string bytes(values.size() * size, '\0');
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(bytes.data() + i * size, &values[i], size);  // little-endian
    doc["accessors"].push_back({{"bufferView", AddView(bytes)},
                                {"componentType", componentType},
                                {"count", values.size() / static_cast<std::size_t>(Components(type))},
                                {"type", type}});
    return static_cast<int>(doc["accessors"].size()) - 1;
}

int GltfFixture::AddMeshNode(const nlohmann::json& attributes, int indices, int mode, bool root) {
    nlohmann::json primitive = {{"attributes", attributes}, {"mode", mode}};
    // A negative index leaves the key out, which makes the primitive draw its vertices in order.
    if (indices >= 0) primitive["indices"] = indices;
    doc["meshes"].push_back({{"primitives", {primitive}}});
    doc["nodes"].push_back({{"mesh", doc["meshes"].size() - 1}});
    const int node = static_cast<int>(doc["nodes"].size()) - 1;
    // Without root the node belongs to no scene until the caller links it, for example as a child
    // of another node.
    if (root) doc["scenes"][0]["nodes"].push_back(node);
    return node;
}

std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit digits. The casts keep bytes above 127 from
        // spreading sign bits over their neighbours. A single "M" (0x4D) gives digits 19 and 16,
        // then padding: "TQ==".
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

std::string GltfFixture::Text() const {
    nlohmann::json copy = doc;
    // A "buffers" entry already set in doc is kept as it is.
    if (!copy.contains("buffers"))
        copy["buffers"] = {
            {{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bin)}}};
    return copy.dump();
}

std::string GltfFixture::Glb() const {
    nlohmann::json copy = doc;
    // byteLength is the unpadded size; the chunk length written below includes up to three padding
    // bytes.
    if (!copy.contains("buffers")) copy["buffers"] = {{{"byteLength", bin.size()}}};
    std::string json = copy.dump();
    while (json.size() % 4) json.push_back(' ');
    std::string data = bin;
    while (data.size() % 4) data.push_back('\0');
    const auto word = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // 12 bytes of file header and 8 before each chunk: 100 bytes of JSON and 8 of data make 136.
    // Both sizes must be taken after padding.
    const std::uint32_t length = static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + data.size());
    return "glTF" + word(2) + word(length) + word(static_cast<std::uint32_t>(json.size())) + word(0x4E4F534A) + json +
           word(static_cast<std::uint32_t>(data.size())) + word(0x004E4942) + data;
}

void GltfFixture::Write(const std::filesystem::path& path) const {
    std::ofstream stream(path, std::ios::binary);
    // The comparison is case-sensitive; any extension other than ".glb" gets the JSON text.
    const std::string bytes = path.extension() == ".glb" ? Glb() : Text();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
