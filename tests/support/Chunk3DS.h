#pragma once
// Builds 3DS files in memory for tests: a chunk is a tag, its own bytes and
// its children; Bytes() writes the header with the size worked out (or a
// forced size, to make broken files).

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class Chunk3DS {
public:
    explicit Chunk3DS(std::uint16_t tag) : tag_(tag) {}

    Chunk3DS& U8(std::uint8_t value) { return Raw(&value, 1); }
    Chunk3DS& U16(std::uint16_t value) { return Raw(&value, 2); }
    Chunk3DS& U32(std::uint32_t value) { return Raw(&value, 4); }
    Chunk3DS& F32(float value) { return Raw(&value, 4); }
    Chunk3DS& Str(const std::string& text) { return Raw(text.c_str(), text.size() + 1); }
    Chunk3DS& Raw(const void* data, std::size_t size) {
        data_.append(static_cast<const char*>(data), size);  // little-endian hosts only
        return *this;
    }
    Chunk3DS& Add(const Chunk3DS& child) {
        data_ += child.Bytes();
        return *this;
    }
    Chunk3DS& ForceSize(std::uint32_t size) {
        size_ = size;
        return *this;
    }

    std::string Bytes() const {
        const std::uint32_t size = size_.value_or(static_cast<std::uint32_t>(data_.size() + 6));
        std::string out(6, '\0');
        std::memcpy(out.data(), &tag_, 2);
        std::memcpy(out.data() + 2, &size, 4);
        return out + data_;
    }
    std::istringstream Stream() const { return std::istringstream(Bytes()); }

private:
    std::uint16_t tag_;
    std::string data_;
    std::optional<std::uint32_t> size_;
};

struct Vertex3DS {
    float x, y, z;
};
struct Face3DS {
    std::uint16_t a, b, c;
};

inline Chunk3DS VertexList3DS(const std::vector<Vertex3DS>& vertices) {
    Chunk3DS chunk(0x4110);
    chunk.U16(static_cast<std::uint16_t>(vertices.size()));
    for (const Vertex3DS& v : vertices) chunk.F32(v.x).F32(v.y).F32(v.z);
    return chunk;
}

// A face list; its children (material groups, smoothing) are added by the caller.
inline Chunk3DS FaceList3DS(const std::vector<Face3DS>& faces) {
    Chunk3DS chunk(0x4120);
    chunk.U16(static_cast<std::uint16_t>(faces.size()));
    for (const Face3DS& f : faces) chunk.U16(f.a).U16(f.b).U16(f.c).U16(0);
    return chunk;
}

inline Chunk3DS MaterialGroup3DS(const std::string& material, const std::vector<std::uint16_t>& faces) {
    Chunk3DS chunk(0x4130);
    chunk.Str(material).U16(static_cast<std::uint16_t>(faces.size()));
    for (std::uint16_t f : faces) chunk.U16(f);
    return chunk;
}

inline Chunk3DS Smoothing3DS(const std::vector<std::uint32_t>& masks) {
    Chunk3DS chunk(0x4150);
    for (std::uint32_t m : masks) chunk.U32(m);
    return chunk;
}

// A named object holding one triangle mesh made of the given chunks.
inline Chunk3DS NamedMesh3DS(const std::string& name, const std::vector<Chunk3DS>& meshChildren) {
    Chunk3DS mesh(0x4100);
    for (const Chunk3DS& child : meshChildren) mesh.Add(child);
    return Chunk3DS(0x4000).Str(name).Add(mesh);
}

// A 3DS file: 0x4D4D holding one 0x3D3D with the given children.
inline Chunk3DS File3DSOf(const std::vector<Chunk3DS>& meshDataChildren) {
    Chunk3DS meshData(0x3D3D);
    for (const Chunk3DS& child : meshDataChildren) meshData.Add(child);
    return Chunk3DS(0x4D4D).Add(meshData);
}

inline Chunk3DS Color24Chunk3DS(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Chunk3DS(0x0011).U8(r).U8(g).U8(b);
}
inline Chunk3DS ColorFChunk3DS(float r, float g, float b) { return Chunk3DS(0x0010).F32(r).F32(g).F32(b); }
inline Chunk3DS IntPercent3DS(std::int16_t value) { return Chunk3DS(0x0030).U16(static_cast<std::uint16_t>(value)); }
inline Chunk3DS FloatPercent3DS(float value) { return Chunk3DS(0x0031).F32(value); }

// A material entry (0xAFFF) with a name and the given further children.
inline Chunk3DS Material3DSChunk(const std::string& name, const std::vector<Chunk3DS>& children = {}) {
    Chunk3DS entry(0xAFFF);
    entry.Add(Chunk3DS(0xA000).Str(name));
    for (const Chunk3DS& child : children) entry.Add(child);
    return entry;
}

// The unit cube: 8 corners and 12 triangles, wound counter-clockwise seen from outside.
inline std::vector<Vertex3DS> CubeVertices3DS() {
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<Face3DS> CubeFaces3DS() {
    return {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
}
