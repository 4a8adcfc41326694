#include "MD2Writer.h"

#include <cstring>

namespace {

template <typename T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // little-endian hosts only, as the tests run
    out.append(bytes, sizeof(T));
}

void PutText(std::string& out, const std::string& text, std::size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

}  // namespace

std::string MakeMD2(const MD2Spec& spec) {
    const std::int32_t vertexCount =
        spec.vertexCount ? *spec.vertexCount
                         : spec.frames.empty() ? 0 : static_cast<std::int32_t>(spec.frames[0].vertices.size());
    const std::int32_t frameSize = 40 + 4 * vertexCount + spec.framePadding;
    const std::int32_t skinsOffset = 68;
    const std::int32_t texOffset = skinsOffset + 64 * static_cast<std::int32_t>(spec.skins.size());
    const std::int32_t triOffset = texOffset + 4 * static_cast<std::int32_t>(spec.texCoords.size());
    const std::int32_t frameOffset = triOffset + 12 * static_cast<std::int32_t>(spec.triangles.size());
    const std::int32_t endOffset = frameOffset + frameSize * static_cast<std::int32_t>(spec.frames.size());
    std::string out;
    for (const std::int32_t value :
         {std::int32_t{0x32504449} /* "IDP2" */, std::int32_t{8}, spec.skinWidth, spec.skinHeight, frameSize,
          static_cast<std::int32_t>(spec.skins.size()), vertexCount, static_cast<std::int32_t>(spec.texCoords.size()),
          static_cast<std::int32_t>(spec.triangles.size()), std::int32_t{0}, static_cast<std::int32_t>(spec.frames.size()),
          skinsOffset, texOffset, triOffset, frameOffset, endOffset, endOffset})
        Put(out, value);
    for (const std::string& skin : spec.skins) PutText(out, skin, 64);
    for (const auto& tc : spec.texCoords) {
        Put(out, tc[0]);
        Put(out, tc[1]);
    }
    for (const auto& triangle : spec.triangles)
        for (const std::int16_t value : triangle) Put(out, value);
    for (const MD2FrameSpec& frame : spec.frames) {
        for (const float value : frame.scale) Put(out, value);
        for (const float value : frame.translate) Put(out, value);
        PutText(out, frame.name, 16);
        for (const auto& v : frame.vertices) {
            out.append(reinterpret_cast<const char*>(v.data()), 3);
            out.push_back('\0');
        }
        out.append(static_cast<std::size_t>(spec.framePadding), '\0');
    }
    return out;
}

std::string WithHeaderField(std::string file, MD2HeaderField field, std::int32_t value) {
    std::memcpy(file.data() + field, &value, sizeof(value));
    return file;
}

MD2Spec SmallMD2(const std::vector<std::string>& frameNames) {
    MD2Spec spec;
    spec.skins = {"skin.pcx"};
    spec.texCoords = {{0, 0}, {32, 64}, {256, 0}, {256, 256}};
    spec.triangles = {{0, 1, 2, 0, 1, 2}, {0, 2, 3, 0, 2, 3}};
    spec.vertexCount = 4;
    int n = 0;
    for (const std::string& name : frameNames) {
        MD2FrameSpec frame;
        frame.name = name;
        frame.scale = {0.5f, 0.25f, 2};
        frame.translate = {-1, 3, 0.5f};
        const auto b = static_cast<std::uint8_t>(n++);
        frame.vertices = {{b, 0, 0}, {static_cast<std::uint8_t>(b + 10), 0, 0}, {static_cast<std::uint8_t>(b + 10), 10, 0},
                          {b, 10, 0}};
        spec.frames.push_back(frame);
    }
    return spec;
}
