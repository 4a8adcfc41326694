#pragma once
// Builds MD2 model files in memory for tests: a description of the content
// in, the file's bytes out. The header's counts and offsets follow from the
// content unless a test overrides them to make a malformed file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MD2FrameFixture {
    std::string name;
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 3> translate{0, 0, 0};
    // x, y, z bytes per vertex (the normal index byte is written as 0).
    std::vector<std::array<std::uint8_t, 3>> vertices;
};

struct MD2Fixture {
    std::int32_t skinWidth = 256, skinHeight = 256;
    std::vector<std::string> skins;
    std::vector<std::array<std::int16_t, 2>> texCoords;
    // a, b, c vertex indices, then ta, tb, tc texture-coordinate indices.
    std::vector<std::array<std::int16_t, 6>> triangles;
    std::vector<MD2FrameFixture> frames;
    // Vertices per frame: the first frame's count when not given.
    std::optional<std::int32_t> vertexCount;
    // Extra bytes at the end of every frame record.
    int framePadding = 0;
};

// The 32-bit header fields by their byte offset.
enum MD2HeaderField : int {
    md2Identifier = 0,
    md2Version = 4,
    md2SkinWidth = 8,
    md2SkinHeight = 12,
    md2FrameSize = 16,
    md2NumSkins = 20,
    md2NumVertices = 24,
    md2NumTexCoords = 28,
    md2NumTriangles = 32,
    md2NumFrames = 40
};

std::string MakeMD2(const MD2Fixture& fixture);
// A copy of file with one header field replaced.
std::string WithHeaderField(std::string file, MD2HeaderField field, std::int32_t value);

// A small valid model: a quad of two triangles over four vertices, two texture
// coordinates per corner set, and the given frame names (one frame each).
MD2Fixture SmallMD2(const std::vector<std::string>& frameNames);
