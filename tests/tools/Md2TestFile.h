/*
 * Decodes a complete MD2 model from memory into plain vectors that tests can compare. Parse copies
 * the header, checks that the sections follow one another without gaps up to the last byte, and
 * then walks skins, texture coordinates, triangles and frames. GL commands count towards the
 * layout but are not decoded. Results are appended, so each call needs a fresh Md2TestFile, and
 * after a false return it may be partly filled.
 */
#pragma once
// Reads MD2 bytes the way any reader of the format does, through the
// header's offsets, for the tests of the asset tool. Every offset and count
// is checked against the file; a mismatch fails the test that reads it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct Md2TestFile {
    // Four characters and sixteen 32-bit integers make 68 bytes without padding. The header is
    // filled by a plain copy, so the order of the fields must stay that of the file.
    struct Header {
        char Identifier[4];
        int32_t Version, SkinWidth, SkinHeight, FrameSize, NumSkins, NumVertices, NumTexCoords, NumTriangles,
            NumGLCommands, NumFrames, OffsetSkins, OffsetTexCoords, OffsetTriangles, OffsetFrames, OffsetGLCommands,
            OffsetEnd;
    } header{};
    std::vector<std::string> skinNames;
    std::vector<std::array<int, 2>> texCoords;     // s, t in texels
    std::vector<std::array<int, 3>> fileVertices;  // corners as stored in the file
    // Runs parallel to fileVertices: entry t holds the texture coordinate indices of triangle t.
    std::vector<std::array<int, 3>> fileTexCoords;
    std::vector<std::string> frameNames;
    // Indexed as [frame][vertex][axis]; normalIndices uses the same frame and vertex numbers.
    std::vector<std::vector<std::array<float, 3>>> frames;  // decoded positions
    std::vector<std::vector<int>> normalIndices;
    std::vector<std::array<float, 3>> scales;
};

namespace md2test {

// Copies the value out instead of casting the pointer, since an offset need not be aligned for T.
// It checks no bounds; that is up to the caller.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Fills `file`; returns false (after a failed expectation) if the bytes are inconsistent.
inline bool Parse(const std::vector<uint8_t>& bytes, Md2TestFile& file) {
    // The header copy below reads 68 bytes, so anything shorter has to be turned away first.
    if (bytes.size() < 68) {
        ADD_FAILURE() << "shorter than a header";
        return false;
    }
    std::memcpy(&file.header, bytes.data(), 68);
    const auto& h = file.header;
    const size_t frameBytes = static_cast<size_t>(h.FrameSize) * h.NumFrames;
    // Each section must start where the previous one ends. With 1 skin, 4 texture coordinates, 4
    // triangles and 2 frames of 4 vertices, the sections start at 68, 132, 148 and 196; a frame
    // takes 40 + 16 = 56 bytes, so the file ends at 196 + 112 = 308. The loops below rely on this
    // and do not compare their offsets with the file size again.
    const bool consistent =
        std::string(h.Identifier, 4) == "IDP2" && h.Version == 8 && h.OffsetSkins == 68 &&
        h.OffsetTexCoords == h.OffsetSkins + 64 * h.NumSkins &&
        h.OffsetTriangles == h.OffsetTexCoords + 4 * h.NumTexCoords &&
        h.OffsetFrames == h.OffsetTriangles + 12 * h.NumTriangles && h.FrameSize == 40 + 4 * h.NumVertices &&
        h.OffsetGLCommands == static_cast<int64_t>(h.OffsetFrames + frameBytes) &&
        h.OffsetEnd == h.OffsetGLCommands + 4 * h.NumGLCommands && static_cast<size_t>(h.OffsetEnd) == bytes.size();
    EXPECT_TRUE(consistent) << "the header does not describe the file";
    if (!consistent) return false;
    for (int i = 0; i < h.NumSkins; ++i) {
        const char* name = reinterpret_cast<const char*>(bytes.data() + h.OffsetSkins + 64 * i);
        // A name that fills all 64 bytes has no terminator, so the length is capped at the field.
        file.skinNames.emplace_back(name, strnlen(name, 64));
    }
    for (int i = 0; i < h.NumTexCoords; ++i) {
        const size_t o = h.OffsetTexCoords + 4 * static_cast<size_t>(i);
        file.texCoords.push_back({At<int16_t>(bytes, o), At<int16_t>(bytes, o + 2)});
    }
    for (int i = 0; i < h.NumTriangles; ++i) {
        const size_t o = h.OffsetTriangles + 12 * static_cast<size_t>(i);
        std::array<int, 3> v{}, t{};
        for (int c = 0; c < 3; ++c) {
            // A triangle takes 12 bytes: three vertex indices at 0, 2 and 4, then three texture
            // coordinate indices at 6, 8 and 10.
            v[c] = At<int16_t>(bytes, o + 2 * c);
            t[c] = At<int16_t>(bytes, o + 6 + 2 * c);
            if (v[c] < 0 || v[c] >= h.NumVertices || t[c] < 0 || t[c] >= h.NumTexCoords) {
                ADD_FAILURE() << "triangle " << i << " has an index out of range";
                return false;
            }
        }
        file.fileVertices.push_back(v);
        file.fileTexCoords.push_back(t);
    }
    for (int f = 0; f < h.NumFrames; ++f) {
        const size_t o = h.OffsetFrames + static_cast<size_t>(h.FrameSize) * f;
        std::array<float, 3> scale{}, translate{};
        // A frame starts with 12 bytes of scale and 12 of translation, then 16 of name, which is
        // why its vertices begin at byte 40.
        for (int k = 0; k < 3; ++k) {
            scale[k] = At<float>(bytes, o + 4 * k);
            translate[k] = At<float>(bytes, o + 12 + 4 * k);
        }
        const char* name = reinterpret_cast<const char*>(bytes.data() + o + 24);
        file.frameNames.emplace_back(name, strnlen(name, 16));
        file.scales.push_back(scale);
        std::vector<std::array<float, 3>> positions;
        std::vector<int> normals;
        for (int v = 0; v < h.NumVertices; ++v) {
            const size_t p = o + 40 + 4 * static_cast<size_t>(v);
            // Positions are stored as steps of 0 to 255 on the frame's own grid: with scale 0.5
            // and translation -10, byte 20 decodes to 0. The fourth byte is the normal's index.
            positions.push_back({bytes[p] * scale[0] + translate[0], bytes[p + 1] * scale[1] + translate[1],
                                 bytes[p + 2] * scale[2] + translate[2]});
            normals.push_back(bytes[p + 3]);
        }
        file.frames.push_back(std::move(positions));
        file.normalIndices.push_back(std::move(normals));
    }
    return true;
}

}  // namespace md2test
