#pragma once
// A glTF 2.0 document under construction, over tinygltf's model: one binary
// buffer that every array is appended to, accessors made from plain arrays,
// and the finished document as the bytes of a .glb or .gltf file (buffers
// embedded), written whole or not at all.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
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
    std::string Head;                     // .glb: file header, JSON chunk, binary chunk header; .gltf: the whole file
    std::vector<std::string_view> Buffer;  // .glb: the binary chunk's data, block after block
    std::string Padding;                  // .glb: zeros to the binary chunk's 4-byte end
    std::vector<std::string_view> Pieces() const;
    std::string Joined() const;
};

class GltfDocument {
public:
    GltfDocument();

    // The document's JSON part. Its buffer's bytes are the document's own
    // (Buffer), moved into the model only while a .gltf is written.
    tinygltf::Model& Model() { return model_; }
    const tinygltf::Model& Model() const { return model_; }

    // Room for this many more bytes of arrays in one block, so that a large
    // document's arrays follow each other without a gap.
    void ReserveBuffer(std::size_t bytes);
    // The buffer's bytes, joined (a copy).
    std::vector<unsigned char> Buffer() const;

    // Accessors over arrays appended to the buffer. Vec3 accessors with
    // Bounds::With and scalar accessors carry their component-wise min and max
    // (glTF asks for them on positions and animation inputs).
    enum class Bounds { With, Without };
    int AddVec3(std::span<const TAffineVector> values, bool vertexAttribute, Bounds bounds = Bounds::With,
                const std::string& name = {});
    int AddVec2(std::span<const float> interleavedST, bool vertexAttribute, const std::string& name = {});
    int AddScalars(std::span<const float> values, const std::string& name = {});
    // count scalars that are zero but at the given indices (increasing): a
    // sparse accessor, which stores only those (the weights of morph targets
    // that an animation turns on one at a time are nearly all zeros).
    int AddSparseScalars(std::size_t count, std::span<const uint32_t> indices, std::span<const float> values,
                         const std::string& name = {});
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

    // The document as file bytes of the container's kind. Not const: the
    // buffer's entry is added to the model while tinygltf writes the JSON
    // (with the bytes for a .gltf), and taken out again.
    GltfFileBytes Serialize(GltfContainer container);
    // Serialize for the path's extension, then write atomically, alone or as
    // one of a set of outputs.
    void WriteTo(const std::filesystem::path& path);
    void WriteTo(AtomicFileSet& files, const std::filesystem::path& path);

private:
    // The block that the next byteCount bytes go to, at the buffer's next
    // 4-byte boundary (bufferBytes_ once it returns).
    std::vector<unsigned char>& BlockWithRoom(std::size_t byteCount);
    // Appends bytes at the buffer's next 4-byte boundary; returns their offset.
    std::size_t AppendBytes(const void* data, std::size_t byteCount);
    // Appends bytes as a buffer view; returns its index.
    int AddBufferView(const void* data, std::size_t byteCount, int target);
    // Appends a vertex array of elementBytes per element. Vertex arrays of
    // one element size that follow each other share a buffer view (with that
    // stride): a character's hundreds of morph targets are then one view in
    // the JSON, not hundreds. Returns the view and the array's offset in it.
    int AddVertexArray(const void* data, std::size_t byteCount, int elementBytes, std::size_t& byteOffset);

    tinygltf::Model model_;
    // The buffer in blocks that are never moved once made: a large
    // document's arrays are written once, not again each time it grows.
    std::vector<std::vector<unsigned char>> blocks_;
    std::size_t bufferBytes_ = 0;
    struct KnownIndices {
        int accessor;
        const unsigned char* bytes;
    };
    std::unordered_multimap<std::size_t, KnownIndices> indexAccessors_;  // by the hash of their bytes
    int lastVertexView_ = -1;  // the view AddVertexArray made last
    int repeatSampler_ = -1;
    int clampSampler_ = -1;
};

// Picture bytes as glTF can embed them: "image/png" or "image/jpeg" from the
// bytes' own signature, empty for anything else.
std::string EmbeddableMimeType(std::string_view bytes);

// A colour component (0 to 1) as the display shows it (sRGB) in glTF's
// linear terms, as its colour factors are; values outside 0 to 1 (NaN: 0) are clamped.
float LinearFromSrgb(float component);

// A unit normal for glTF: n scaled to unit length, or up when n has no
// usable direction (zero, too short to scale, not finite); standIns counts those.
TAffineVector UnitNormalOr(const TAffineVector& n, const TAffineVector& up, int& standIns);
