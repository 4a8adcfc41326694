/*
 * Collects arrays in one logical buffer and describes them in a tinygltf model, then turns both
 * into the bytes of a file. Methods that store data go through AppendBytes, which aligns it and
 * returns its offset, and the model's entries refer to each other by the indices that the Add
 * methods return. bufferBytes_ is the length of all blocks together, so offsets run on from block
 * to block. Serialize comes last: for a .gltf it joins the blocks into the model for a moment, for
 * a .glb it points at them where they lie.
 */
#include "tools/gltf_export/GltfDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <streambuf>

#include "base/Exceptions.h"
#include "base/FileWriting.h"

namespace {

// glTF's buffer-view targets.
constexpr int kArrayBuffer = TINYGLTF_TARGET_ARRAY_BUFFER;
constexpr int kElementArrayBuffer = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
// The buffer grows by blocks of at least this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Narrows each index to T without a check, so the caller must choose T by the largest index.
// memcpy writes the values because out is an array of bytes, not of T.
template <typename T>
void AppendIndices(std::vector<unsigned char>& out, std::span<const uint32_t> indices) {
    const std::size_t start = out.size();
    out.resize(start + indices.size() * sizeof(T));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const T value = static_cast<T>(indices[i]);
        std::memcpy(out.data() + start + i * sizeof(T), &value, sizeof(T));
    }
}

// A stream buffer appending to a string reserved up front: the document is
// gathered with one copy, not one for each doubling of a string stream.
class StringSink : public std::streambuf {
public:
    explicit StringSink(std::size_t expected) { text_.reserve(expected); }
    // Moves the text out, so it is called once, after the last write.
    std::string Take() { return std::move(text_); }

protected:
    // Takes runs of characters in one append; without it each character would go through overflow.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    // No put area is ever set, so single characters arrive here one by one. not_eof turns an eof
    // argument into another value, since returning eof would signal a failure.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string text_;
};

// tinygltf's text of a model (no images written beside it).
std::string TinyGltfJson(const tinygltf::Model& model, bool prettyPrint, std::size_t expectedBytes) {
    tinygltf::TinyGLTF writer;
    // Images are written as they are: embedded ones from their buffer view,
    // referenced ones by their name; nothing is re-encoded or written beside.
    writer.SetImageWriter(nullptr, nullptr);
    StringSink sink(expectedBytes);
    std::ostream stream(&sink);
    // The stream's state is tested after the call, so an error recorded there throws as well.
    if (!writer.WriteGltfSceneToStream(&model, stream, prettyPrint, /*writeBinary=*/false) || !stream)
        throw Exception("The glTF document could not be serialized");
    return sink.Take();
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void AppendUint32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
constexpr std::size_t PaddedTo4(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

// A .glb file's header, its JSON chunk (padded with blanks, as the format
// asks) and the header of a binary chunk of bufferBytes.
std::string GlbHead(std::string json, std::size_t bufferBytes) {
    // Padding comes first because both the file size and the chunk length below count the blanks.
    json.resize(PaddedTo4(json.size()), ' ');
    // 12 bytes of file header and 8 for each chunk's header. JSON of 10 bytes and a buffer of 5
    // give 12 + 8 + 12 + 8 + 8 = 48.
    const std::size_t fileBytes = 12 + 8 + json.size() + (bufferBytes > 0 ? 8 + PaddedTo4(bufferBytes) : 0);
    // The sizes are stored in 32 bits, so this test must come before the casts below.
    if (fileBytes > std::numeric_limits<uint32_t>::max())
        throw Exception("The glTF document is too large for a .glb file (" + std::to_string(fileBytes) +
                        " bytes, at most 4 GiB)");
    std::string head;
    head.reserve(12 + 8 + json.size() + 8);
    head += "glTF";
    AppendUint32(head, 2);
    AppendUint32(head, static_cast<uint32_t>(fileBytes));
    AppendUint32(head, static_cast<uint32_t>(json.size()));
    head += "JSON";
    head += json;
    if (bufferBytes > 0) {
        // The chunk length includes the padding that GltfFileBytes carries after the blocks; the
        // byteLength in the JSON does not.
        AppendUint32(head, static_cast<uint32_t>(PaddedTo4(bufferBytes)));
        // The explicit length keeps the NUL, which is the fourth byte of the chunk type.
        head += std::string_view("BIN\0", 4);
    }
    return head;
}

}  // namespace

GltfContainer ContainerForPath(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char of a non-ASCII name can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".glb") return GltfContainer::Binary;
    if (extension == ".gltf") return GltfContainer::Json;
    throw Exception("Cannot write \"" + path.string() +
                    "\": a glTF file's name must end in .glb (binary) or .gltf (JSON)");
}

GltfDocument::GltfDocument() {
    model_.asset.version = "2.0";
    model_.asset.generator = "Veldtrunner";
}

std::vector<unsigned char>& GltfDocument::BlockWithRoom(std::size_t byteCount) {
    // Arrays start at 4-byte boundaries, so every block but the last ends at one.
    if (!blocks_.empty()) {
        std::vector<unsigned char>& last = blocks_.back();
        const std::size_t padding = PaddedTo4(bufferBytes_) - bufferBytes_;
        // This never reallocates: the room tested below is rounded down to a multiple of 4, so a
        // block filled to 5 bytes still has space for 3 more. The padding is added even if a new
        // block follows, which keeps the offsets aligned across blocks.
        last.insert(last.end(), padding, 0);
        bufferBytes_ += padding;
        // A block is never filled beyond the room it was made with: its
        // bytes stay where they are.
        if (byteCount <= (last.capacity() & ~std::size_t{3}) - last.size()) return last;
    }
    // Small arrays share a block of 1 MiB, a larger one gets a block of its own padded size. When
    // blocks_ itself grows, the inner vectors move but their bytes do not, so pointers to the
    // bytes stay valid; the returned reference lasts only until the next block is made.
    blocks_.emplace_back().reserve(std::max(kBlockBytes, PaddedTo4(byteCount)));
    return blocks_.back();
}

// Works by the side effect alone: either the last block has the room already or a new one is made.
// Padding between later arrays uses up the same room, so the caller must count it in.
void GltfDocument::ReserveBuffer(std::size_t bytes) { BlockWithRoom(bytes); }

std::vector<unsigned char> GltfDocument::Buffer() const {
    std::vector<unsigned char> bytes;
    bytes.reserve(bufferBytes_);
    // The blocks hold their padding too, so a view's byteOffset is also its place in the joined
    // bytes.
    for (const std::vector<unsigned char>& block : blocks_) bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

std::size_t GltfDocument::AppendBytes(const void* data, std::size_t byteCount) {
    std::vector<unsigned char>& block = BlockWithRoom(byteCount);
    // Read only after BlockWithRoom, which may have added padding: a buffer of 5 bytes gives
    // offset 8.
    const std::size_t offset = bufferBytes_;
    const auto* begin = static_cast<const unsigned char*>(data);
    block.insert(block.end(), begin, begin + byteCount);
    bufferBytes_ += byteCount;
    return offset;
}

int GltfDocument::AddBufferView(const void* data, std::size_t byteCount, int target) {
    tinygltf::BufferView view;
    // The document has a single buffer, so the index is fixed even though the model's buffer list
    // stays empty until Serialize.
    view.buffer = 0;
    view.byteOffset = AppendBytes(data, byteCount);
    view.byteLength = byteCount;
    // Callers pass 0 for data that is neither a vertex attribute nor triangle indices.
    view.target = target;
    model_.bufferViews.push_back(std::move(view));
    return static_cast<int>(model_.bufferViews.size()) - 1;
}

// Extends the last view if it can, else starts one. Three Vec3 values (36 bytes) followed by two
// more (24) end up in one view of 60 bytes, the second array at offset 36. The arrays may lie in
// different blocks, as offsets count over the whole buffer.
int GltfDocument::AddVertexArray(const void* data, std::size_t byteCount, int elementBytes, std::size_t& byteOffset) {
    // Whole elements of such a size end at a 4-byte boundary, so no padding falls between two
    // arrays and the view's length is just their sum.
    VELDT_ASSERT(elementBytes % 4 == 0);
    const int last = static_cast<int>(model_.bufferViews.size()) - 1;
    // The view must be the newest one and made here, so an index or image view is never extended.
    if (last >= 0 && last == lastVertexView_) {
        tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(last)];
        // The stride must match, and the view must reach the end of the buffer, or the new bytes
        // would not follow directly on it.
        if (view.byteStride == static_cast<std::size_t>(elementBytes) && view.byteOffset + view.byteLength == bufferBytes_) {
            // Taken before the length grows: the old length is where the new array starts.
            byteOffset = view.byteLength;
            AppendBytes(data, byteCount);
            view.byteLength += byteCount;
            return last;
        }
    }
    byteOffset = 0;
    lastVertexView_ = AddBufferView(data, byteCount, kArrayBuffer);
    // Set after the call because AddBufferView knows nothing of strides; the comparison above
    // depends on it for the next array.
    model_.bufferViews.back().byteStride = static_cast<std::size_t>(elementBytes);
    return lastVertexView_;
}

int GltfDocument::AddVec3(std::span<const TAffineVector> values, bool vertexAttribute, Bounds bounds,
                          const std::string& name) {
    // The values are copied as raw bytes, so padding or an extra member in the type would corrupt
    // the array.
    static_assert(sizeof(TAffineVector) == 3 * sizeof(float));
    tinygltf::Accessor accessor;
    const std::size_t byteCount = values.size() * sizeof(TAffineVector);
    // Only vertex attributes share views. Other data gets a view of its own, without a stride, and
    // keeps the accessor's offset at 0.
    accessor.bufferView = vertexAttribute
                              ? AddVertexArray(values.data(), byteCount, sizeof(TAffineVector), accessor.byteOffset)
                              : AddBufferView(values.data(), byteCount, 0);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = TINYGLTF_TYPE_VEC3;
    accessor.count = values.size();
    accessor.name = name;
    // An empty array has no first value to start from, so it goes without bounds.
    if (bounds == Bounds::With && !values.empty()) {
        TAffineVector low = values[0], high = values[0];
        for (const TAffineVector& v : values) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        // The floats widen to double exactly, so the bounds equal values that are really stored.
        accessor.minValues = {low.x, low.y, low.z};
        accessor.maxValues = {high.x, high.y, high.z};
    }
    model_.accessors.push_back(std::move(accessor));
    return static_cast<int>(model_.accessors.size()) - 1;
}

int GltfDocument::AddVec2(std::span<const float> interleavedST, bool vertexAttribute, const std::string& name) {
    VELDT_ASSERT(interleavedST.size() % 2 == 0);
    tinygltf::Accessor accessor;
    const std::size_t byteCount = interleavedST.size() * sizeof(float);
    accessor.bufferView = vertexAttribute
                              ? AddVertexArray(interleavedST.data(), byteCount, 2 * sizeof(float), accessor.byteOffset)
                              : AddBufferView(interleavedST.data(), byteCount, 0);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = TINYGLTF_TYPE_VEC2;
    // Elements are pairs: 8 floats make a count of 4.
    accessor.count = interleavedST.size() / 2;
    accessor.name = name;
    model_.accessors.push_back(std::move(accessor));
    return static_cast<int>(model_.accessors.size()) - 1;
}

int GltfDocument::AddScalars(std::span<const float> values, const std::string& name) {
    tinygltf::Accessor accessor;
    accessor.bufferView = AddBufferView(values.data(), values.size() * sizeof(float), 0);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.count = values.size();
    accessor.name = name;
    // On an empty span minmax_element returns end iterators, which must not be dereferenced.
    if (!values.empty()) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        accessor.minValues = {*low};
        accessor.maxValues = {*high};
    }
    model_.accessors.push_back(std::move(accessor));
    return static_cast<int>(model_.accessors.size()) - 1;
}

int GltfDocument::AddSparseScalars(std::size_t count, std::span<const uint32_t> indices, std::span<const float> values,
                                   const std::string& name) {
    VELDT_ASSERT(indices.size() == values.size());
    // Looks for a neighbour pair that does not increase, so a repeated index such as 3, 3 fails as
    // well as a falling one.
    VELDT_ASSERT(std::ranges::adjacent_find(indices, std::greater_equal<>()) == indices.end());
    // As the indices increase, the last is the largest and one test covers them all.
    VELDT_ASSERT(indices.empty() || indices.back() < count);
    tinygltf::Accessor accessor;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.count = count;
    accessor.name = name;
    // Without a buffer view an accessor's values are zeros; with no index,
    // there is nothing to put over them (glTF asks a sparse part for one at least).
    if (!indices.empty()) {
        std::vector<unsigned char> bytes;
        int componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        // Chosen by the largest possible index: a count of 256 needs at most 255, which fits a
        // byte. These are not triangle indices, so no restart value has to be kept free as in
        // AddIndices, and the limits are one higher.
        if (count <= 0x100) {
            componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
            AppendIndices<uint8_t>(bytes, indices);
        } else if (count <= 0x10000) {
            componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
            AppendIndices<uint16_t>(bytes, indices);
        } else {
            AppendIndices<uint32_t>(bytes, indices);
        }
        accessor.sparse.isSparse = true;
        accessor.sparse.count = static_cast<int>(indices.size());
        accessor.sparse.indices.bufferView = AddBufferView(bytes.data(), bytes.size(), 0);
        accessor.sparse.indices.byteOffset = 0;
        accessor.sparse.indices.componentType = componentType;
        // Indices and values go into two views, so each array starts at its own 4-byte boundary.
        accessor.sparse.values.bufferView = AddBufferView(values.data(), values.size() * sizeof(float), 0);
        accessor.sparse.values.byteOffset = 0;
    }
    model_.accessors.push_back(std::move(accessor));
    return static_cast<int>(model_.accessors.size()) - 1;
}

int GltfDocument::AddIndices(const std::vector<uint32_t>& indices, std::size_t vertexCount) {
    VELDT_ASSERT(indices.size() % 3 == 0);
    std::vector<unsigned char> bytes;
    tinygltf::Accessor accessor;
    // With 255 vertices the largest index is 254 and 0xFF stays unused; 256 vertices already need
    // 16 bits.
    if (vertexCount <= 0xFF) {
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        AppendIndices<uint8_t>(bytes, indices);
    } else if (vertexCount <= 0xFFFF) {
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        AppendIndices<uint16_t>(bytes, indices);
    } else {
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        AppendIndices<uint32_t>(bytes, indices);
    }
    // Hashes the narrowed bytes, not the input. Sharing therefore depends on the index type:
    // meshes of 100 and 200 vertices with equal indices get the same accessor.
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto [first, last] = indexAccessors_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const tinygltf::Accessor& known = model_.accessors[static_cast<std::size_t>(it->second.accessor)];
        const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(known.bufferView)];
        // Equal hashes do not prove equal bytes, so the bytes are compared. The type matters
        // because the bytes 1, 0 are two 8-bit indices or one 16-bit index, and the length is
        // tested first so that memcmp stays within the known array.
        if (known.componentType == accessor.componentType && view.byteLength == bytes.size() &&
            std::memcmp(it->second.bytes, bytes.data(), bytes.size()) == 0)
            return it->second.accessor;
    }
    accessor.bufferView = AddBufferView(bytes.data(), bytes.size(), kElementArrayBuffer);
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.count = indices.size();
    model_.accessors.push_back(std::move(accessor));
    const int index = static_cast<int>(model_.accessors.size()) - 1;
    // The new bytes are the tail of the last block, whichever block AddBufferView put them in. The
    // pointer can be kept because a block never reallocates.
    indexAccessors_.emplace(hash, KnownIndices{index, blocks_.back().data() + blocks_.back().size() - bytes.size()});
    return index;
}

int GltfDocument::AddEmbeddedImage(std::string_view bytes, const std::string& mimeType, const std::string& name) {
    tinygltf::Image image;
    image.name = name;
    image.mimeType = mimeType;
    // A picture goes into the same buffer as the arrays, aligned like them, and is found by its
    // view instead of a uri.
    image.bufferView = AddBufferView(bytes.data(), bytes.size(), 0);
    model_.images.push_back(std::move(image));
    return static_cast<int>(model_.images.size()) - 1;
}

int GltfDocument::AddReferencedImage(const std::string& uri, const std::string& name) {
    tinygltf::Image image;
    image.name = name;
    // Only the name is recorded; the picture is not opened and nothing goes into the buffer.
    image.uri = uri;
    model_.images.push_back(std::move(image));
    return static_cast<int>(model_.images.size()) - 1;
}

int GltfDocument::AddTexture(int image, bool clampToEdge) {
    // A reference, so that the index of a new sampler is stored in the member. Textures that
    // repeat, clamp and repeat in a fresh document get the samplers 0, 1 and 0.
    int& sampler = clampToEdge ? clampSampler_ : repeatSampler_;
    if (sampler < 0) {
        tinygltf::Sampler made;
        made.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        made.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
        made.wrapS = made.wrapT = clampToEdge ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT;
        model_.samplers.push_back(made);
        sampler = static_cast<int>(model_.samplers.size()) - 1;
    }
    tinygltf::Texture texture;
    texture.sampler = sampler;
    texture.source = image;
    model_.textures.push_back(texture);
    return static_cast<int>(model_.textures.size()) - 1;
}

GltfFileBytes GltfDocument::Serialize(GltfContainer container) {
    GltfFileBytes file;
    // Only a guess at the JSON's length for reserving memory; a longer text still fits, at the
    // cost of a reallocation.
    const std::size_t jsonBytes = 4096 + 512 * model_.accessors.size();
    if (container == GltfContainer::Json) {
        // The buffer as base64, a third larger, inside the JSON.
        VELDT_ASSERT(model_.buffers.empty());
        // A document without arrays gets no buffer entry at all.
        if (bufferBytes_ > 0) model_.buffers.emplace_back().data = Buffer();
        // Empties the list on leaving the scope, also when TinyGltfJson throws, so that the next
        // Serialize finds it empty again.
        struct TakeBack {
            std::vector<tinygltf::Buffer>& buffers;
            ~TakeBack() { buffers.clear(); }
        } takeBack{model_.buffers};
        // Base64 turns 3 bytes into 4 characters, so 3000 bytes of buffer add about 4000 to the
        // estimate.
        file.Head = TinyGltfJson(model_, /*prettyPrint=*/true, bufferBytes_ / 3 * 4 + jsonBytes);
        return file;
    }
    // tinygltf would copy the buffer twice on its way into a .glb: it writes
    // the JSON of the document without its buffer, the buffer's entry (no
    // uri: the binary chunk) is added, and the binary chunk is the buffer's
    // blocks themselves.
    std::string json = TinyGltfJson(model_, /*prettyPrint=*/false, jsonBytes);
    if (bufferBytes_ > 0) {
        // The last brace closes the root object. The inserted text can start with a comma because
        // the object already has members, the asset at least.
        const std::size_t end = json.find_last_of('}');
        VELDT_ASSERT(end != std::string::npos);
        json.insert(end, ",\"buffers\":[{\"byteLength\":" + std::to_string(bufferBytes_) + "}]");
    }
    file.Head = GlbHead(std::move(json), bufferBytes_);
    for (const std::vector<unsigned char>& block : blocks_)
        file.Buffer.emplace_back(reinterpret_cast<const char*>(block.data()), block.size());
    // A buffer of 10 bytes gets 2 zeros, one that ends at a boundary none.
    file.Padding.assign(PaddedTo4(bufferBytes_) - bufferBytes_, '\0');
    return file;
}

// The views point into this object's own strings and into the document's blocks, so this object
// must outlive the returned list.
std::vector<std::string_view> GltfFileBytes::Pieces() const {
    std::vector<std::string_view> pieces{Head};
    pieces.insert(pieces.end(), Buffer.begin(), Buffer.end());
    pieces.push_back(Padding);
    return pieces;
}

std::string GltfFileBytes::Joined() const {
    std::string joined;
    for (const std::string_view piece : Pieces()) joined += piece;
    return joined;
}

// The extension is checked before anything else, so a wrong name throws with no file touched. The
// local variable keeps the strings alive that the pieces point to during the write.
void GltfDocument::WriteTo(const std::filesystem::path& path) {
    const GltfFileBytes file = Serialize(ContainerForPath(path));
    WriteFileAtomically(path, file.Pieces());
}

void GltfDocument::WriteTo(AtomicFileSet& files, const std::filesystem::path& path) {
    const GltfFileBytes file = Serialize(ContainerForPath(path));
    // The pieces refer to the local file, so they are valid only until this function returns.
    files.Write(path, file.Pieces());
}

std::string EmbeddableMimeType(std::string_view bytes) {
    static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    // substr shortens to what is there, so input of fewer than 8 bytes just does not match.
    if (bytes.substr(0, kPng.size()) == kPng) return "image/png";
    // The casts matter where char is signed: the byte 0xFF would otherwise compare as -1.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return "image/jpeg";
    return {};
}

float LinearFromSrgb(float component) {
    if (!(component > 0)) return 0;  // NaN too
    if (component >= 1) return 1;
    const double c = component;
    // The sRGB curve is a straight line near black and a power above it: 0.5 becomes about 0.214.
    // It is computed in double and rounded once at the end.
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

TAffineVector UnitNormalOr(const TAffineVector& n, const TAffineVector& up, int& standIns) {
    // Squared in double because a component such as 1e30 would overflow a float when squared.
    const double length = std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                                     static_cast<double>(n.z) * n.z);
    // Written as a negation so that a NaN length fails it too; isfinite catches the infinite ones.
    if (!(length > 1e-12) || !std::isfinite(length)) {
        ++standIns;
        // Returned as it is, so up must have unit length already. The counter is only added to,
        // which lets a caller total it over many normals.
        return up;
    }
    return {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
}
