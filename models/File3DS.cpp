/*
 * Loads a 3DS file whole into bytes_, then builds a tree of chunk nodes that hold tag, size and
 * position but not yet the contents. ReadDatabase reads the top header, ReadChildren and
 * ReadExtraDataChildren recurse through the rest, and ReadKeyframeParentNames ends the load by
 * attaching parent names to keyframe nodes. ReadChunkData later returns to a node's position in
 * bytes_ and decodes its contents, so the bytes must stay unchanged while the tree is in use.
 * FixedDataOf serves both stages: it says where a chunk's own data ends and its children begin.
 */
#include "models/File3DS.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>

#include "models/Const3DS.h"
#include "scene/DataFile.h"

namespace {

using namespace Tag3DS;

// Cursor::Array copies file bytes straight into these structs, so their sizes must match the
// packed layout in the file: three floats, four 16-bit words and two floats. Padding or an extra
// field would shift every item after the first.
static_assert(sizeof(TAffineVector) == 12 && sizeof(TFace3DS) == 8 && sizeof(TTexVert3DS) == 8);

// How much fixed data a chunk carries before its children.
enum class FixedData { None, Bytes, String, StringThen6, NodeInstance, FaceArray, Everything };

// The bytes value counts only for FixedData::Bytes; the other kinds work out their length from the
// data itself or have none.
struct FixedDataKind {
    FixedData kind;
    int bytes;
};

// SkipFixedData uses this to find the first child, and ReadChunkData uses it to tell pure
// containers from chunks with data. A wrong length here makes the reader take data for a child
// header, which usually ends in an invalid-chunk error.
FixedDataKind FixedDataOf(std::uint16_t tag) {
    // clang-format off
    switch (tag) {
        case 0x1200: case 0x2100: case 0x2D2D: case 0x2D3D: case 0x3000: case 0x3D3D: case 0x3DAA:
        case 0x3DFF: case 0x4100: case 0x4D4D: case 0x8000: case 0x8001: case 0xA010: case 0xA020:
        case 0xA030: case 0xA040: case 0xA041: case 0xA042: case 0xA050: case 0xA052: case 0xA053:
        case 0xA084: case 0xA200: case 0xA204: case 0xA210: case 0xA220: case 0xA230: case 0xA33A:
        case 0xA33C: case 0xA33D: case 0xA33E: case 0xA340: case 0xA342: case 0xA344: case 0xA346:
        case 0xA348: case 0xA34A: case 0xA34C: case 0xAFFF: case 0xB000: case 0xB001: case 0xB002:
        case 0xB003: case 0xB004: case 0xB005: case 0xB006: case 0xB007: case 0xC23D:
            return {FixedData::None, 0};
        case 0x0030: case 0x1420: case 0x1430: case 0xB030:
            return {FixedData::Bytes, 2};
        case 0x0011:
            return {FixedData::Bytes, 3};
        case 0x0002: case 0x0031: case 0x0100: case 0x1300: case 0x1400: case 0x1410: case 0x3D3E:
        case 0xB009: case 0xB015: case 0xD000:
            return {FixedData::Bytes, 4};
        case 0xB008:
            return {FixedData::Bytes, 8};
        case 0x4641:
            return {FixedData::Bytes, 10};
        case 0x0010: case 0x1500: case 0x4600: case 0xA310: case 0xB013:
            return {FixedData::Bytes, 12};
        case 0x7001:
            return {FixedData::Bytes, 14};
        case 0x2200: case 0x2300: case 0x2302: case 0x3010: case 0x3020: case 0x3030: case 0x3040:
        case 0x3050: case 0x3060:
            return {FixedData::Bytes, 16};
        case 0x4610:
            return {FixedData::Bytes, 20};
        case 0xB014:
            return {FixedData::Bytes, 24};
        case 0x3070:
            return {FixedData::Bytes, 28};
        case 0x4700:
            return {FixedData::Bytes, 32};
        case 0x4160:
            return {FixedData::Bytes, 48};
        case 0x1100: case 0x3080: case 0x4000: case 0x4181: case 0xA000: case 0xA300: case 0xB011:
            return {FixedData::String, 0};
        case 0xB010:
            return {FixedData::StringThen6, 0};
        case 0xB00A:
            return {FixedData::NodeInstance, 0};
        case 0x4120:
            return {FixedData::FaceArray, 0};
        // An unlisted tag is treated as a leaf: its contents are not searched for children, and
        // reading goes on behind it.
        default:
            return {FixedData::Everything, 0};
    }
    // clang-format on
}

// Tags whose contents are kept as plain bytes even if FixedDataOf reports no fixed data. Of the
// tags listed, 0x8001 is the one where this matters; the others already come out as
// FixedData::Everything.
bool IsRawDataTag(std::uint16_t tag) {
    // clang-format off
    switch (tag) {
        case 0xA320: case 0xA321: case 0xA322: case 0xA324: case 0xA325: case 0xA326: case 0xA328:
        case 0xA32A: case 0xA32C: case 0xA32E: case 0xA330: case 0xA332: case 0xA334: case 0xA336:
        case 0xA338: case 0x8001: case 0x4182:
            return true;
        default:
            return false;
    }
    // clang-format on
}

// ReadKeyframeParentNames uses this list twice, to filter the nodes it collects and to drive the
// pass that attaches names, so a new node tag needs adding only here.
constexpr std::uint16_t kNodeTags[] = {TARGET_NODE_TAG, OBJECT_NODE_TAG,   CAMERA_NODE_TAG,
                                       LIGHT_NODE_TAG,  L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG};

bool IsNodeTag(std::uint16_t tag) {
    return std::find(std::begin(kNodeTags), std::end(kNodeTags), tag) != std::end(kNodeTags);
}

}  // namespace

namespace Messages3DS {
std::string InvalidIndex(int index) { return "Invalid index " + std::to_string(index) + "."; }
}  // namespace Messages3DS

void RaiseInvalidChunk3DS() { throw E3DSError(Messages3DS::kInvalidChunk); }

// Reads little-endian values from the file's bytes. Every read is checked
// first against limit (the end of the chunk being read: invalid chunk) and
// then against the end of the file (stream read error).
class TFile3DS::Cursor {
public:
    // The cursor borrows the vector's storage, so the vector must not be resized or freed while a
    // cursor on it is in use.
    Cursor(const std::vector<std::uint8_t>& bytes, std::uint64_t position, std::uint64_t limit)
        : data_(bytes.data()), fileSize_(bytes.size()), position_(position), limit_(limit) {}

    std::uint64_t Position() const { return position_; }
    // Moves without a check; a position out of range is caught by Need at the next read.
    void Seek(std::uint64_t position) { position_ = position; }
    std::uint64_t Limit() const { return limit_; }
    void SetLimit(std::uint64_t limit) { limit_ = limit; }
    std::uint64_t Remaining() const { return limit_ > position_ ? limit_ - position_ : 0; }

    // For example, at position 100 with limit 110, asking for 12 bytes gives an invalid chunk.
    // Asking for 8 passes the limit, but in a file of 105 bytes it then raises the read error.
    void Need(std::uint64_t count) const {
        if (position_ + count > limit_) RaiseInvalidChunk3DS();
        if (position_ + count > fileSize_) throw EReadError();
    }
    // Checks that count items of itemSize bytes fit before any is allocated.
    void NeedItems(std::uint64_t count, std::uint64_t itemSize) const { Need(count * itemSize); }

    void Skip(std::uint64_t count) {
        Need(count);
        position_ += count;
    }
    void Read(void* buffer, std::size_t count) {
        Need(count);
        // An empty file may give a null data pointer, which memcpy must not receive even for zero
        // bytes.
        if (count) std::memcpy(buffer, data_ + position_, count);
        position_ += count;
    }
    template <typename T>
    T Get() {
        // The value goes through a byte buffer because file positions need not be aligned for T.
        unsigned char bytes[sizeof(T)];
        Read(bytes, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(std::begin(bytes), std::end(bytes));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    std::uint8_t Byte() { return Get<std::uint8_t>(); }
    std::uint16_t Word() { return Get<std::uint16_t>(); }
    std::int16_t Short() { return Get<std::int16_t>(); }
    std::uint32_t DWord() { return Get<std::uint32_t>(); }
    std::int32_t Int() { return Get<std::int32_t>(); }
    float Float() { return Get<float>(); }
    TAffineVector Point() {
        // x and y are read in statements of their own so that the three reads happen in file
        // order.
        const float x = Float(), y = Float();
        return {x, y, Float()};
    }
    // A NUL-terminated string; characters past the 255th are read and dropped.
    std::string String() {
        std::string text;
        for (;;) {
            // A string without a terminator runs into the chunk's limit, and Byte raises the error
            // there, so the loop ends on bad input too.
            const char c = static_cast<char>(Byte());
            if (c == '\0') break;
            if (text.size() < 255) text.push_back(c);
        }
        return text;
    }
    // count little-endian items of type T (whose fields are all 2 or 4 bytes).
    template <typename T, typename Field>
    std::vector<T> Array(std::uint64_t count) {
        NeedItems(count, sizeof(T));
        // The size check has already passed, so a false count cannot cause a huge allocation:
        // 65535 points need 786420 bytes, and the chunk and file must really hold them.
        std::vector<T> items(static_cast<std::size_t>(count));
        if (!items.empty()) std::memcpy(items.data(), data_ + position_, items.size() * sizeof(T));
        position_ += items.size() * sizeof(T);
        // The copy above is right as it stands on a little-endian machine. On a big-endian one
        // each field is reversed in place, which is why the caller names the field type: a face is
        // four 2-byte fields, not one 8-byte value.
        if constexpr (std::endian::native == std::endian::big) {
            auto* fields = reinterpret_cast<unsigned char*>(items.data());
            for (std::size_t i = 0; i < items.size() * sizeof(T); i += sizeof(Field))
                std::reverse(fields + i, fields + i + sizeof(Field));
        }
        return items;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t fileSize_;
    std::uint64_t position_;
    std::uint64_t limit_;
};

// What ReadKeyframeParentNames remembers of one keyframe node. The parent member holds the id of
// another node, with -1 for none.
struct TFile3DS::KeyframeNode {
    int id = 0;
    std::uint16_t tag = 0;
    std::string name, instance;
    int parent = 0;
};

TFile3DS::TFile3DS() : materials_(*this), objects_(*this), keyFramer_(*this) {}

TFile3DS::~TFile3DS() = default;

// Destroys the nodes, so chunk pointers obtained from an earlier load, including those in objList
// and matList, become invalid. The dirty flags go up again because the lists no longer match any
// tree.
void TFile3DS::Clear() {
    materials_.Clear();
    objects_.Clear();
    keyFramer_.Clear();
    database_.topChunk = nullptr;
    database_.objList.clear();
    database_.matList.clear();
    database_.nodes.clear();
    database_.objListDirty = database_.matListDirty = database_.nodeListDirty = true;
    bytes_.clear();
}

void TFile3DS::LoadFromStream(std::istream& stream) {
    Clear();
    fileName_.clear();
    // An end-of-file or fail flag left by earlier reading would make the seeks below fail.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    try {
        // A stream that cannot seek reports -1 as its end. It is then read byte by byte until it
        // runs out.
        if (end >= 0 && stream) {
            bytes_.resize(static_cast<std::size_t>(end));
            stream.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
            // Fewer bytes may arrive than the end position promised; the vector is cut to what was
            // really read, because its size serves as the file size in every later check.
            bytes_.resize(static_cast<std::size_t>(stream.gcount()));
        } else {
            stream.clear();
            bytes_.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
    } catch (const std::bad_alloc&) {
        throw E3DSError(Messages3DS::kNoMemory);
    }
    ReadDatabase();
}

void TFile3DS::LoadFromFile(const std::string& fileName) {
    auto stream = CreateFileStream(fileName);
    LoadFromStream(*stream);
    // Set last because LoadFromStream empties the name; after a failed load it therefore stays
    // empty.
    fileName_ = fileName;
}

// Appends the new node behind the parent's last child, so siblings keep file order. The lastChild
// pointer spares a walk along the chain for each insertion.
TChunkNode3DS* TFile3DS::NewChunk(TChunkNode3DS* parent) {
    TChunkNode3DS* chunk;
    try {
        // A deque does not move its elements when it grows at the end, so the raw parent, sibling
        // and child pointers stay valid.
        chunk = &database_.nodes.emplace_back();
    } catch (const std::bad_alloc&) {
        throw E3DSError(Messages3DS::kNoMemory);
    }
    if (parent) {
        chunk->parent = parent;
        if (parent->lastChild) parent->lastChild->sibling = chunk;
        else parent->children = chunk;
        parent->lastChild = chunk;
    }
    return chunk;
}

void TFile3DS::ReadDatabase() {
    TChunkNode3DS* top = NewChunk(nullptr);
    database_.topChunk = top;
    // No chunk surrounds the top header, so the limit is left open and a file shorter than six
    // bytes raises the stream read error, not the invalid-chunk one.
    Cursor cursor(bytes_, 0, UINT64_MAX);
    top->tag = cursor.Word();
    top->size = cursor.DWord();
    // A file with another top tag is not an error: the tree then consists of this one node without
    // children.
    if (top->tag != M3DMAGIC && top->tag != MLIBMAGIC && top->tag != CMAGIC) return;
    if (top->size < 6) RaiseInvalidChunk3DS();
    // The first call carries the total size with position 0; the calls from ReadChildren carry a
    // position with size 0.
    if (OnProgress) OnProgress(0, static_cast<std::uint32_t>(bytes_.size()));
    ReadChildren(cursor, top, 0);
    ReadKeyframeParentNames();
}

// Leaves the cursor at the first child. A face array with 3 faces, for example, has a 2-byte count
// and 24 bytes of faces, so its children start 26 bytes after the header.
void TFile3DS::SkipFixedData(Cursor& cursor, TChunkNode3DS* chunk) {
    const FixedDataKind fixed = FixedDataOf(chunk->tag);
    switch (fixed.kind) {
        case FixedData::None: break;
        case FixedData::Bytes: cursor.Skip(fixed.bytes); break;
        case FixedData::String: cursor.String(); break;
        case FixedData::StringThen6:
            cursor.String();
            cursor.Skip(6);
            break;
        case FixedData::NodeInstance:
            cursor.Skip(2);
            cursor.String();
            cursor.Skip(4);
            break;
        case FixedData::FaceArray: cursor.Skip(std::uint64_t{cursor.Word()} * 8); break;
        case FixedData::Everything: cursor.Seek(cursor.Limit()); break;
    }
}

// Builds the nodes below chunk, whose own header is already read. A chunk at 100 with size 50 ends
// at 150; with 4 bytes of fixed data its first child starts at 110, after the 6-byte header and
// those 4 bytes.
void TFile3DS::ReadChildren(Cursor& cursor, TChunkNode3DS* chunk, int depth) {
    const std::uint64_t end = std::uint64_t{chunk->position} + chunk->size;
    cursor.Seek(std::uint64_t{chunk->position} + 6);
    cursor.SetLimit(end);
    SkipFixedData(cursor, chunk);
    while (cursor.Position() < end) {
        // The recursion for the previous child left the limit at that child's end, which would
        // make the next header fail.
        cursor.SetLimit(end);
        TChunkNode3DS* child = NewChunk(chunk);
        if (OnProgress) OnProgress(static_cast<std::uint32_t>(cursor.Position()), 0);
        child->position = static_cast<std::uint32_t>(cursor.Position());
        child->tag = cursor.Word();
        child->size = cursor.DWord();
        // Added in 64 bits, since position plus size can exceed 32 bits and would wrap round to a
        // small, seemingly valid end.
        const std::uint64_t childEnd = std::uint64_t{child->position} + child->size;
        // A size of 0 would put childEnd back on the child's own header and repeat it forever. The
        // file size is compared too because the top chunk's stated size was not. The depth limit
        // bounds the recursion here and in FindChunk.
        if (child->size < 6 || childEnd > end || childEnd > bytes_.size() || depth + 1 > kMaxDepth)
            RaiseInvalidChunk3DS();
        if (child->tag == XDATA_ENTRY) ReadExtraDataChildren(cursor, child, depth + 1);
        else ReadChildren(cursor, child, depth + 1);
        // Continues at the end the child states, wherever its own reading stopped.
        cursor.Seek(childEnd);
    }
}

// The tolerant counterpart of ReadChildren for extra data: a foreign tag or a short tail ends the
// entry quietly, and a node is created only after its header has passed the checks.
void TFile3DS::ReadExtraDataChildren(Cursor& cursor, TChunkNode3DS* chunk, int depth) {
    const std::uint64_t end = std::uint64_t{chunk->position} + chunk->size;
    cursor.Seek(std::uint64_t{chunk->position} + 6);
    cursor.SetLimit(end);
    SkipFixedData(cursor, chunk);
    while (cursor.Position() < end) {
        cursor.SetLimit(end);
        if (cursor.Remaining() < 6) {  // no room for another entry: the rest is skipped
            cursor.Seek(end);
            break;
        }
        const std::uint64_t position = cursor.Position();
        const std::uint16_t tag = cursor.Word();
        const std::uint32_t size = cursor.DWord();
        const std::uint64_t childEnd = position + size;
        if (tag < XDATA_FIRST || tag > XDATA_LAST) {
            cursor.Seek(end);  // the rest of the entry is skipped
            break;
        }
        // With an end of 200, an entry at 150 of size 100 would reach 250. It gets no node, and
        // the next header is tried at 156, so the loop still advances.
        if (childEnd > end) continue;  // dropped; reading goes on after its header
        if (size < 6 || depth + 1 > kMaxDepth) RaiseInvalidChunk3DS();
        TChunkNode3DS* child = NewChunk(chunk);
        child->position = static_cast<std::uint32_t>(position);
        child->tag = tag;
        child->size = size;
        ReadExtraDataChildren(cursor, child, depth + 1);
        cursor.Seek(childEnd);
    }
}

// Returns the first match in file order, since a node is tested before its children and a child's
// whole subtree before the next sibling.
TChunkNode3DS* TFile3DS::FindChunk(TChunkNode3DS* chunk, std::uint16_t tag) {
    if (!chunk) return nullptr;
    if (chunk->tag == tag) return chunk;
    for (TChunkNode3DS* child = chunk->children; child; child = child->sibling)
        if (TChunkNode3DS* found = FindChunk(child, tag)) return found;
    return nullptr;
}

// The chunk passed in is tested as well, so a search for the next match has to start from its
// sibling.
TChunkNode3DS* TFile3DS::FindSibling(TChunkNode3DS* chunk, std::uint16_t tag) {
    for (; chunk; chunk = chunk->sibling)
        if (chunk->tag == tag) return chunk;
    return nullptr;
}

// The node keeps its position and size, so ReadChunkData can decode the contents again. The
// exception is a PARENT_NAME chunk, whose text is set only during loading and is gone once freed.
void TFile3DS::FreeChunkData(TChunkNode3DS* chunk) {
    if (chunk) chunk->data.reset();
}

// Decodes into a local object and hands it to the chunk at the very end, so an exception halfway
// leaves the chunk without data and not with half of it.
void TFile3DS::ReadChunkData(TChunkNode3DS* chunk) {
    if (!chunk || chunk->data) return;
    // This must come before the size check: the nodes made by ReadKeyframeParentNames have size 0
    // and would raise an error there once their data was freed.
    if (chunk->tag == PARENT_NAME) return;  // only the reader's own chunks of this tag carry data
    if (chunk->size < 6) RaiseInvalidChunk3DS();
    Cursor cursor(bytes_, std::uint64_t{chunk->position} + 6, std::uint64_t{chunk->position} + chunk->size);
    const std::uint64_t contentSize = chunk->size - 6u;
    auto data = std::make_unique<TChunkData3DS>();
    // clang-format off
    switch (chunk->tag) {
        case COLOR_F:
        case LIN_COLOR_F: {
            TColorF3DS color;
            color.r = cursor.Float();
            color.g = cursor.Float();
            color.b = cursor.Float();
            *data = color;
            break;
        }
        case COLOR_24: case LIN_COLOR_24: case MAT_MAP_COL1: case MAT_MAP_COL2: case MAT_MAP_RCOL:
        case MAT_MAP_GCOL: case MAT_MAP_BCOL: {
            TColor243DS color;
            color.r = cursor.Byte();
            color.g = cursor.Byte();
            color.b = cursor.Byte();
            *data = color;
            break;
        }
        // The type read here selects the variant's alternative, so DataAs must ask for exactly
        // that type: std::int16_t for these tags, std::uint16_t for NODE_ID.
        case INT_PERCENTAGE: case MAT_SHADING: case MAT_BUMP_PERCENT:
            *data = cursor.Short();
            break;
        case FLOAT_PERCENTAGE: case MAT_WIRESIZE: case MAT_MAP_TEXBLUR: case MAT_MAP_USCALE: case MAT_MAP_VSCALE:
        case MAT_MAP_UOFFSET: case MAT_MAP_VOFFSET: case MAT_MAP_ANG:
            *data = cursor.Float();
            break;
        case MAT_MAP_TILING: case NODE_ID:
            *data = cursor.Word();
            break;
        case MESH_COLOR:
            *data = cursor.Byte();
            break;
        case NAMED_OBJECT: case PROC_NAME: case MAT_NAME: case MAT_MAPNAME: case INSTANCE_NAME:
            *data = cursor.String();
            break;
        case POINT_ARRAY: {
            const std::uint16_t count = cursor.Word();
            *data = cursor.Array<TAffineVector, float>(count);
            break;
        }
        case POINT_FLAG_ARRAY: {
            const std::uint16_t count = cursor.Word();
            *data = cursor.Array<std::uint16_t, std::uint16_t>(count);
            break;
        }
        case FACE_ARRAY: {
            const std::uint16_t count = cursor.Word();
            *data = cursor.Array<TFace3DS, std::uint16_t>(count);
            break;
        }
        case MSH_MAT_GROUP: {
            TObjMat3DS group;
            group.name = cursor.String();
            const std::uint16_t count = cursor.Word();
            group.faces = cursor.Array<std::uint16_t, std::uint16_t>(count);
            *data = std::move(group);
            break;
        }
        case TEX_VERTS: {
            const std::uint16_t count = cursor.Word();
            *data = cursor.Array<TTexVert3DS, float>(count);
            break;
        }
        // There is no stored count; it follows from the chunk's size. A chunk of 22 bytes has 16
        // bytes of contents and gives 4 values.
        case SMOOTH_GROUP:
            *data = cursor.Array<std::uint32_t, std::uint32_t>(contentSize / 4);
            break;
        case MESH_MATRIX: {
            TLocalAxes3DS axes;
            for (float& value : axes) value = cursor.Float();
            *data = axes;
            break;
        }
        case MESH_TEXTURE_INFO: {
            TMapParams3DS params;
            params.mapType = cursor.Short();
            params.tileX = cursor.Float();
            params.tileY = cursor.Float();
            params.center = cursor.Point();
            params.scale = cursor.Float();
            for (float& value : params.matrix) value = cursor.Float();
            params.planarWidth = cursor.Float();
            params.planarHeight = cursor.Float();
            params.cylinderHeight = cursor.Float();
            *data = params;
            break;
        }
        case MSH_BOXMAP: {
            TBoxMap3DS box;
            for (std::string& name : box.names) name = cursor.String();
            *data = std::move(box);
            break;
        }
        case MAT_ACUBIC: {
            TAutoReflection3DS reflection;
            reflection.firstFrame = cursor.Byte();
            reflection.flags = cursor.Byte();
            reflection.size = cursor.Short();
            reflection.frameStep = cursor.Int();
            reflection.unused = cursor.Int();
            *data = reflection;
            break;
        }
        case NODE_HDR: {
            TKFNodeHeader3DS header;
            header.name = cursor.String();
            header.flags1 = cursor.Word();
            header.flags2 = cursor.Word();
            // Read as signed, so a stored 0xFFFF becomes -1, which ReadKeyframeParentNames takes
            // as having no parent.
            header.parentIndex = cursor.Short();
            *data = std::move(header);
            break;
        }
        default:
            // A pure container keeps null data, and so does an empty chunk. The rest get their
            // whole contents as bytes, including any child chunks that follow the fixed data.
            if (FixedDataOf(chunk->tag).kind == FixedData::None && !IsRawDataTag(chunk->tag)) return;
            if (contentSize == 0) return;
            *data = cursor.Array<std::uint8_t, std::uint8_t>(contentSize);
            break;
    }
    // clang-format on
    chunk->data = std::move(data);
}

// Works in two passes, because a node may name a parent that comes later in the file: the first
// collects ids, names and parents, the second looks the parents up and stores their names. Chunks
// decoded on the way are freed again.
void TFile3DS::ReadKeyframeParentNames() {
    TChunkNode3DS* keyframer = FindChunk(database_.topChunk, KFDATA);
    if (!keyframer) return;

    // The stored id of a node chunk, -1 when it has none.
    auto nodeId = [this](TChunkNode3DS* idChunk) {
        if (!idChunk) return -1;
        ReadChunkData(idChunk);
        const std::uint16_t* value = idChunk->DataAs<std::uint16_t>();
        const int id = (!value || *value == 0xFFFF) ? -1 : *value;
        FreeChunkData(idChunk);
        return id;
    };

    std::vector<KeyframeNode> nodes;
    bool renumber = false;
    for (TChunkNode3DS* child = keyframer->children; child; child = child->sibling) {
        if (!IsNodeTag(child->tag)) continue;
        // The entry is added before the header is looked for, so a node chunk without a header
        // still takes up a position in the numbering below.
        KeyframeNode& node = nodes.emplace_back();
        TChunkNode3DS* header = FindChunk(child, NODE_HDR);
        if (!header) continue;
        node.id = nodeId(FindChunk(child, NODE_ID));
        node.tag = child->tag;
        ReadChunkData(header);
        if (const auto* value = header->DataAs<TKFNodeHeader3DS>()) {
            node.name = value->name;
            node.parent = value->parentIndex;
        }
        FreeChunkData(header);
        if (child->tag == OBJECT_NODE_TAG) {
            if (TChunkNode3DS* instance = FindChunk(child, INSTANCE_NAME)) {
                ReadChunkData(instance);
                if (const auto* value = instance->DataAs<std::string>()) node.instance = *value;
                FreeChunkData(instance);
            }
        }
        if (node.id == -1) renumber = true;
    }
    // One node without an id is enough to give all of them their position in the list as id.
    if (renumber)
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].id = static_cast<int>(i);

    // The first node with each id (a file may hold many nodes: no linear search per chunk).
    std::unordered_map<int, const KeyframeNode*> byId;
    // The map points into the vector, so it is built only after the vector has stopped growing.
    // Emplace ignores an id that is already present, which keeps the first node.
    for (const KeyframeNode& node : nodes) byId.emplace(node.id, &node);
    auto findNode = [&byId](int id) -> const KeyframeNode* {
        const auto found = byId.find(id);
        return found == byId.end() ? nullptr : found->second;
    };

    for (std::uint16_t tag : kNodeTags) {
        // FindSibling tests its starting chunk, so passing the sibling moves on and avoids finding
        // the same chunk again.
        for (TChunkNode3DS* chunk = FindChunk(keyframer, tag); chunk; chunk = FindSibling(chunk->sibling, tag)) {
            TChunkNode3DS* header = FindChunk(chunk, NODE_HDR);
            TChunkNode3DS* idChunk = FindChunk(chunk, NODE_ID);
            if (!header || !idChunk) continue;
            const KeyframeNode* node = findNode(nodeId(idChunk));
            if (!node || node->parent == -1) continue;
            const KeyframeNode* parent = findNode(node->parent);
            if (!parent) continue;
            std::string name = parent->name;
            // A parent "Arm" with the instance name "Left" gives "Arm.Left"; without an instance
            // name it is just "Arm".
            if (!parent->instance.empty()) name += "." + parent->instance;
            if (name.empty()) continue;
            // A PARENT_NAME chunk that came with the file is reused and its data replaced, so the
            // header does not get a second one.
            TChunkNode3DS* parentName = FindSibling(header->children, PARENT_NAME);
            if (!parentName) {
                parentName = NewChunk(header);
                parentName->tag = PARENT_NAME;
            }
            parentName->data = std::make_unique<TChunkData3DS>(std::move(name));
        }
    }
}
