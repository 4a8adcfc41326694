/*
 * Serialises a model description into the bytes of an MD2 file. MakeMD2 computes the offsets of
 * the sections first, writes the header from them, then appends skins, texture coordinates,
 * triangles and frames in that same order, which the offsets rely on. SmallMD2 supplies a ready
 * description, and WithHeaderField patches the finished bytes.
 */
#include "MD2Writer.h"

#include <cstring>

namespace {

template <typename T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // little-endian hosts only, as the tests run
    out.append(bytes, sizeof(T));
}

// Writes exactly size bytes: longer text is cut, shorter text is filled with zeros. Text of size
// bytes or more therefore has no terminating zero.
void PutText(std::string& out, const std::string& text, std::size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

}  // namespace

std::string MakeMD2(const MD2Fixture& fixture) {
    // A given count changes only the header and the frame size computed from it; the vertices
    // written below still come from each frame's own list.
    const std::int32_t vertexCount = fixture.vertexCount ? *fixture.vertexCount
                                     : fixture.frames.empty()
                                         ? 0
                                         : static_cast<std::int32_t>(fixture.frames[0].vertices.size());
    // Scale and translate take 12 bytes each and the name 16, which makes 40; each vertex adds 4.
    // Four vertices without padding give 56.
    const std::int32_t frameSize = 40 + 4 * vertexCount + fixture.framePadding;
    // The header is 17 fields of 4 bytes. For SmallMD2 with one frame the offsets become 68, 132,
    // 148 and 172, and the end is 228.
    const std::int32_t skinsOffset = 68;
    const std::int32_t texOffset = skinsOffset + 64 * static_cast<std::int32_t>(fixture.skins.size());
    const std::int32_t triOffset = texOffset + 4 * static_cast<std::int32_t>(fixture.texCoords.size());
    const std::int32_t frameOffset = triOffset + 12 * static_cast<std::int32_t>(fixture.triangles.size());
    const std::int32_t endOffset = frameOffset + frameSize * static_cast<std::int32_t>(fixture.frames.size());
    std::string out;
    // The order must match the byte offsets in MD2HeaderField. No GL commands are written, so
    // their count is 0 and their offset equals the end of the file.
    for (const std::int32_t value :
         {std::int32_t{0x32504449} /* "IDP2" */, std::int32_t{8}, fixture.skinWidth, fixture.skinHeight, frameSize,
          static_cast<std::int32_t>(fixture.skins.size()), vertexCount,
          static_cast<std::int32_t>(fixture.texCoords.size()), static_cast<std::int32_t>(fixture.triangles.size()),
          std::int32_t{0}, static_cast<std::int32_t>(fixture.frames.size()), skinsOffset, texOffset, triOffset,
          frameOffset, endOffset, endOffset})
        Put(out, value);
    for (const std::string& skin : fixture.skins) PutText(out, skin, 64);
    for (const auto& tc : fixture.texCoords) {
        Put(out, tc[0]);
        Put(out, tc[1]);
    }
    for (const auto& triangle : fixture.triangles)
        for (const std::int16_t value : triangle) Put(out, value);
    for (const MD2FrameFixture& frame : fixture.frames) {
        for (const float value : frame.scale) Put(out, value);
        for (const float value : frame.translate) Put(out, value);
        PutText(out, frame.name, 16);
        for (const auto& v : frame.vertices) {
            out.append(reinterpret_cast<const char*>(v.data()), 3);
            out.push_back('\0');
        }
        out.append(static_cast<std::size_t>(fixture.framePadding), '\0');
    }
    return out;
}

std::string WithHeaderField(std::string file, MD2HeaderField field, std::int32_t value) {
    // The enumerator's value is the byte offset itself; file must hold at least four bytes from
    // there.
    std::memcpy(file.data() + field, &value, sizeof(value));
    return file;
}

MD2Fixture SmallMD2(const std::vector<std::string>& frameNames) {
    MD2Fixture fixture;
    fixture.skins = {"skin.pcx"};
    fixture.texCoords = {{0, 0}, {32, 64}, {256, 0}, {256, 256}};
    fixture.triangles = {{0, 1, 2, 0, 1, 2}, {0, 2, 3, 0, 2, 3}};
    // Set explicitly so that the triangles' indices stay below the vertex count even when
    // frameNames is empty.
    fixture.vertexCount = 4;
    int n = 0;
    for (const std::string& name : frameNames) {
        MD2FrameFixture frame;
        frame.name = name;
        frame.scale = {0.5f, 0.25f, 2};
        frame.translate = {-1, 3, 0.5f};
        // Shifts the quad along x by the frame's index so that frames can be told apart. In the
        // third frame b is 2, so x is 2 or 12, which scales and translates to 0 or 5.
        const auto b = static_cast<std::uint8_t>(n++);
        frame.vertices = {{b, 0, 0},
                          {static_cast<std::uint8_t>(b + 10), 0, 0},
                          {static_cast<std::uint8_t>(b + 10), 10, 0},
                          {b, 10, 0}};
        fixture.frames.push_back(frame);
    }
    return fixture;
}
