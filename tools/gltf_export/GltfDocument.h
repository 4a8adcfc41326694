#pragma once
// A glTF 2.0 document under construction, over tinygltf's model: one binary
// buffer that every array is appended to, accessors made from plain arrays,
// and the finished document as the bytes of a .glb or .gltf file (buffers
// embedded), written whole or not at all.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tiny_gltf.h>

#include "base/VectorGeometry.h"

// Which file a name asks for: ".glb" binary, ".gltf" JSON with the buffer
// embedded (letter case ignored). Throws Exception naming the path otherwise.
enum class GltfContainer { Binary, Json };
GltfContainer ContainerForPath(const std::filesystem::path& path);

class AtomicFileSet;

// A serialized document as the pieces of its file, in order. A .glb's binary
// chunk is the document's buffer itself, not a copy: the document must
// outlive this and stay unchanged.
struct GltfFileBytes {
    std::string Head;         // .glb: file header, JSON chunk, binary chunk header; .gltf: the whole file
    std::string_view Buffer;  // .glb: the binary chunk's data
    std::string Padding;      // .glb: zeros to the binary chunk's 4-byte end
    std::array<std::string_view, 3> Pieces() const { return {Head, Buffer, Padding}; }
    std::string Joined() const { return Head + std::string(Buffer) + Padding; }
};

class GltfDocument {
public:
    GltfDocument();

    tinygltf::Model& Model() { return model_; }
    const tinygltf::Model& Model() const { return model_; }

    // Room for this many more bytes of arrays, so that a large document's
    // buffer is not copied as it grows.
    void ReserveBuffer(std::size_t bytes);

    // Accessors over arrays appended to the buffer. Vec3 and scalar float
    // accessors carry their component-wise min and max (glTF asks for them on
    // positions and animation inputs; they cost nothing elsewhere).
    int AddVec3(const std::vector<TAffineVector>& values, bool vertexAttribute, const std::string& name = {});
    int AddVec2(const std::vector<float>& interleavedST, bool vertexAttribute, const std::string& name = {});
    int AddScalars(const std::vector<float>& values, const std::string& name = {});
    // Triangle indices in the smallest type that holds vertexCount vertices
    // without touching that type's primitive-restart value (0xFF, 0xFFFF).
    // The same indices for the same vertex count share one accessor (the
    // tiles of a landscape all have the same triangles).
    int AddIndices(const std::vector<uint32_t>& indices, std::size_t vertexCount);
    // Picture bytes (PNG or JPEG) in the buffer, as an image of that type.
    int AddEmbeddedImage(std::string_view bytes, const std::string& mimeType, const std::string& name);
    // An image that names a picture file beside the document.
    int AddReferencedImage(const std::string& uri, const std::string& name);
    // A texture of image with the repeat-wrapping, linear sampler (made once) or a clamped one.
    int AddTexture(int image, bool clampToEdge = false);

    // The document as file bytes of the container's kind. Not const: for a
    // .glb the buffer is taken out of the model while tinygltf writes the
    // JSON, and put back.
    GltfFileBytes Serialize(GltfContainer container);
    // Serialize for the path's extension, then write atomically, alone or as
    // one of a set of outputs.
    void WriteTo(const std::filesystem::path& path);
    void WriteTo(AtomicFileSet& files, const std::filesystem::path& path);

private:
    // Appends bytes (at a 4-byte boundary) as a buffer view; returns its index.
    int AddBufferView(const void* data, std::size_t byteCount, int target);
    tinygltf::Model model_;
    std::unordered_multimap<std::size_t, int> indexAccessors_;  // by the hash of their bytes
    int repeatSampler_ = -1;
    int clampSampler_ = -1;
};

// Picture bytes as glTF can embed them: "image/png" or "image/jpeg" from the
// bytes' own signature, empty for anything else.
std::string EmbeddableMimeType(std::string_view bytes);

// A unit normal for glTF: n scaled to unit length, or up when n has no
// usable direction (zero, too short to scale, not finite); standIns counts those.
TAffineVector UnitNormalOr(const TAffineVector& n, const TAffineVector& up, int& standIns);
