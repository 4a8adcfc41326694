/*
 * Reads an MD2 model from a stream into triangles, a flat array of decoded vertex positions and a
 * list of animation names. Each section is fetched as one block by ReadBlock and then decoded from
 * memory, and the sections are expected to follow one another directly, so skipped data must still
 * be read. LoadFromStream checks counts and indices before using them and fills the members only
 * at the end. ReadSkinNames is a shorter route that stops after the skin names.
 */
#include "models/FileMD2.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "models/ModelBytes.h"

namespace {

std::string Num(std::int64_t value) { return std::to_string(value); }

// The lengths are compared first because std::equal would otherwise read past the end of a shorter
// b. The casts matter since tolower is undefined for negative char values.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the next block of the file (size bytes) into bytes, or says how much
// of it is missing.
void ReadBlock(std::istream& stream, std::int64_t size, const std::string& what, std::vector<unsigned char>& bytes) {
    // The same buffer serves one section after another, so it is emptied before the new bytes are
    // appended. The size must not be negative, which callers ensure with CheckCount.
    bytes.clear();
    const std::size_t got = AppendStreamBytes(stream, static_cast<std::uint64_t>(size), bytes);
    if (static_cast<std::int64_t>(got) < size)
        throw EInvalidModelData("file ends early: " + what + ": " + Num(size) + " bytes expected, " +
                                Num(static_cast<std::int64_t>(got)) + " present");
}

// Bytes for a message: those outside printable ASCII as "\xNN".
std::string Printable(const unsigned char* bytes, std::size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // Held as unsigned so that the shift gives a table index from 0 to 15; byte 0x1F becomes
        // "\x1F".
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) text += static_cast<char>(c);
        else text += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
    return text;
}

// Zero is accepted. The check has to run before a count is turned into a block size or an unsigned
// vector size, where a negative value would become enormous.
void CheckCount(std::int32_t value, const char* field) {
    if (value < 0) throw EInvalidModelData(std::string("negative ") + field + " (" + Num(value) + ")");
}

// A fixed-size name field up to its first NUL, without blanks at either end.
std::string TrimmedName(const char* field, std::size_t size) {
    const std::string name(field, std::find(field, field + size, '\0'));
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(name.begin(), name.end(), isBlank);
    // In a name of blanks only, first is the end and last the beginning, so the comparison below
    // yields an empty string and not a reversed range.
    const auto last = std::find_if_not(name.rbegin(), name.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

// LoadFromStream calls this first, so a load that throws leaves an empty model and not the
// previous one.
void TFileMD2::Clear() {
    frameCount_ = vertexCount_ = triangleCount_ = 0;
    triangles_.clear();
    frames_.clear();
    animationNames_.clear();
}

// Strips the frame number from a frame name. If the last character but one is a digit, two
// characters go, so "run12" gives "run"; otherwise one goes, so "stand1" gives "stand". The last
// character itself is not examined.
std::string TFileMD2::AnimationNameOf(const char* frameName, std::size_t size) {
    std::string name = TrimmedName(frameName, size);
    if (name.size() >= 2 && name[name.size() - 2] >= '0' && name[name.size() - 2] <= '9') name.resize(name.size() - 2);
    else if (!name.empty()) name.resize(name.size() - 1);
    return name;
}

// Takes the header and the skin names from the stream's current position and uses nothing of the
// header but the skin count.
std::vector<std::string> TFileMD2::ReadSkinNames(std::istream& stream) {
    std::vector<unsigned char> bytes;
    ReadBlock(stream, kMD2HeaderSize, "header", bytes);
    TByteCursor headerCursor(bytes.data(), bytes.size());
    TMD2Header header;
    // The header is filled as a run of 32-bit integers, so the struct must consist of such fields
    // in file order, starting with Identifier.
    std::int32_t* fields = &header.Identifier;
    for (int i = 0; i < kMD2HeaderSize / 4; ++i) fields[i] = headerCursor.Read<std::int32_t>("header");
    CheckCount(header.NumSkins, "skin count");
    ReadBlock(stream, std::int64_t{header.NumSkins} * kMD2SkinNameSize, "skin names", bytes);
    std::vector<std::string> names;
    for (int i = 0; i < header.NumSkins; ++i) {
        const char* raw = reinterpret_cast<const char*>(bytes.data()) + static_cast<std::size_t>(i) * kMD2SkinNameSize;
        names.push_back(TrimmedName(raw, kMD2SkinNameSize));
    }
    return names;
}

void TFileMD2::LoadFromStream(std::istream& stream) {
    Clear();
    std::vector<unsigned char> bytes;

    // Header and the checks that need only the header.
    ReadBlock(stream, kMD2HeaderSize, "header", bytes);
    TByteCursor headerCursor(bytes.data(), bytes.size());
    TMD2Header header;
    std::int32_t* fields = &header.Identifier;
    for (int i = 0; i < kMD2HeaderSize / 4; ++i) fields[i] = headerCursor.Read<std::int32_t>("header");
    // Compares the raw bytes, so the result does not depend on how the integer was assembled.
    if (std::memcmp(bytes.data(), kMD2Identifier, sizeof(kMD2Identifier)) != 0)
        throw EInvalidModelData("not an MD2 file: it begins with " + QuotedExcerpt(Printable(bytes.data(), 4)) +
                                ", not \"IDP2\"");
    if (header.Version != kMD2Version)
        throw EInvalidModelData("MD2 version " + Num(header.Version) + " is not supported (only " + Num(kMD2Version) +
                                ")");
    CheckCount(header.NumSkins, "skin count");
    CheckCount(header.NumVertices, "vertex count");
    CheckCount(header.NumTexCoords, "texture-coordinate count");
    CheckCount(header.NumTriangles, "triangle count");
    CheckCount(header.NumFrames, "frame count");
    CheckCount(header.FrameSize, "frame size");
    // Calculated in 64 bits because a large vertex count would overflow 32 bits and could then
    // pass the frame size check.
    const std::int64_t vertexBytes = std::int64_t{header.NumVertices} * kMD2FrameVertexSize;
    // A frame may be larger than needed, since each one is located by the stated frame size, but a
    // smaller one could not hold its vertices.
    if (header.NumFrames > 0 && header.FrameSize < kMD2FrameHeaderSize + vertexBytes)
        throw EInvalidModelData("frame size " + Num(header.FrameSize) + " is too small for " + Num(header.NumVertices) +
                                " vertices (a frame needs " + Num(kMD2FrameHeaderSize + vertexBytes) + " bytes)");
    // Both sizes are divisors for the texture coordinates below. Without triangles nothing is
    // divided, so zero is accepted then.
    if (header.NumTriangles > 0 && (header.SkinWidth == 0 || header.SkinHeight == 0))
        throw EInvalidModelData("skin size " + Num(header.SkinWidth) + " x " + Num(header.SkinHeight) +
                                " cannot scale texture coordinates");

    // Skin names: present but not used.
    ReadBlock(stream, std::int64_t{header.NumSkins} * kMD2SkinNameSize, "skin names", bytes);

    // Texture coordinates, in texels.
    ReadBlock(stream, std::int64_t{header.NumTexCoords} * kMD2TexCoordSize, "texture coordinates", bytes);
    // S and T alternate: coordinate i has S at 2 * i and T at 2 * i + 1.
    std::vector<std::int16_t> texCoords(static_cast<std::size_t>(header.NumTexCoords) * 2);
    {
        TByteCursor cursor(bytes.data(), bytes.size());
        for (std::int16_t& value : texCoords) value = cursor.Read<std::int16_t>("texture coordinates");
    }

    // Triangles: corners stored in reverse order, texture coordinates
    // divided by the skin size.
    ReadBlock(stream, std::int64_t{header.NumTriangles} * kMD2TriangleSize, "triangles", bytes);
    std::vector<TMD2Triangle> triangles(static_cast<std::size_t>(header.NumTriangles));
    {
        TByteCursor cursor(bytes.data(), bytes.size());
        const double skinWidth = header.SkinWidth, skinHeight = header.SkinHeight;
        for (int k = 0; k < header.NumTriangles; ++k) {
            // Three vertex indices come first, then the three texture-coordinate indices of the
            // same corners.
            std::int16_t values[6];
            for (std::int16_t& value : values) value = cursor.Read<std::int16_t>("triangles");
            for (int corner = 0; corner < 3; ++corner) {
                // Corner 0 takes values[2] and values[5], so a triangle stored as 7, 8, 9 becomes
                // 9, 8, 7. Both indices must be reversed alike, or corners would get each other's
                // texture coordinates.
                const int vertexIndex = values[2 - corner];
                const int texIndex = values[5 - corner];
                if (vertexIndex < 0 || vertexIndex >= header.NumVertices)
                    throw EInvalidModelData("triangle " + Num(k) + ": vertex index " + Num(vertexIndex) +
                                            " is outside the " + Num(header.NumVertices) + " vertices");
                if (texIndex < 0 || texIndex >= header.NumTexCoords)
                    throw EInvalidModelData("triangle " + Num(k) + ": texture-coordinate index " + Num(texIndex) +
                                            " is outside the " + Num(header.NumTexCoords) + " texture coordinates");
                TMD2Corner& stored = triangles[static_cast<std::size_t>(k)].Corners[corner];
                stored.VertexIndex = vertexIndex;
                // A texel position of 64 on a skin 256 wide becomes 0.25. The range check above
                // has to come first, as texIndex is used to index texCoords here.
                stored.S = static_cast<float>(texCoords[2 * static_cast<std::size_t>(texIndex)] / skinWidth);
                stored.T = static_cast<float>(texCoords[2 * static_cast<std::size_t>(texIndex) + 1] / skinHeight);
            }
        }
    }

    // Frames: scale, translate, name, then one byte triple per vertex.
    ReadBlock(stream, std::int64_t{header.NumFrames} * header.FrameSize, Num(header.NumFrames) + " frames", bytes);
    // All frames lie end to end: vertex i of frame n is at n * NumVertices + i.
    std::vector<TAffineVector> frames(static_cast<std::size_t>(header.NumFrames) *
                                      static_cast<std::size_t>(header.NumVertices));
    std::vector<FrameNameEntry> names;
    TAffineVector* out = frames.data();
    for (int n = 0; n < header.NumFrames; ++n) {
        // Each frame gets a cursor of its own at a multiple of the frame size, so extra bytes at a
        // frame's end do not shift the next one.
        TByteCursor cursor(bytes.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(header.FrameSize),
                           static_cast<std::size_t>(header.FrameSize));
        float scale[3], translate[3];
        for (float& value : scale) value = cursor.Read<float>("frame");
        for (float& value : translate) value = cursor.Read<float>("frame");
        const char* rawName = reinterpret_cast<const char*>(cursor.Take(kMD2FrameNameSize, "frame"));
        const std::string name = AnimationNameOf(rawName, kMD2FrameNameSize);
        // Only the first frame with a given name is recorded: "run1", "run2" and "Run3" in frames
        // 0 to 2 leave one entry, "run" with index 0.
        if (std::none_of(names.begin(), names.end(),
                         [&](const FrameNameEntry& e) { return SameTextIgnoringCase(e.Name, name); }))
            names.push_back({name, n});
        // The frame size was checked against the vertex count above.
        const unsigned char* v = cursor.Take(static_cast<std::size_t>(vertexBytes), "frame");
        // The step is the full stored vertex size, although only the first three bytes are used. A
        // byte of 100 with scale 0.5 and translate -10 gives 40. The out pointer runs on across
        // frames.
        for (int i = 0; i < header.NumVertices; ++i, v += kMD2FrameVertexSize, ++out) {
            // In double, then rounded once to single.
            for (int k = 0; k < 3; ++k)
                (*out)[k] = static_cast<float>(static_cast<double>(v[k]) * scale[k] + translate[k]);
        }
    }

    // Reached only when every section was read and checked, so the counts and arrays are replaced
    // together and agree with each other.
    frameCount_ = header.NumFrames;
    vertexCount_ = header.NumVertices;
    triangleCount_ = header.NumTriangles;
    triangles_ = std::move(triangles);
    frames_ = std::move(frames);
    animationNames_ = std::move(names);
}
