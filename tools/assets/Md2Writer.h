#pragma once
// A small writer of Quake II model files (MD2): a header, skin names,
// texture coordinates, triangles and frames, written contiguously in that
// order with the header offsets pointing at each block. Positions are
// quantised to the format's byte grid with a scale and a translation per
// frame; every vertex carries the index of the nearest of the format's 162
// normal directions. No GL command lists are written (their count is 0).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Md2Point = std::array<double, 3>;

// A texture coordinate in texels of the skin, t counted from its top row.
struct Md2TexCoord {
    int S = 0;
    int T = 0;
};

// Corners wound counter-clockwise as seen from outside the model; the file
// stores them in the opposite order, which is the format's convention.
struct Md2Triangle {
    std::array<int, 3> Vertex{};
    std::array<int, 3> TexCoord{};
};

struct Md2Frame {
    std::string Name;                 // at most 15 characters
    std::vector<Md2Point> Positions;  // one per vertex, the same count in every frame
};

struct Md2Model {
    int SkinWidth = 0;
    int SkinHeight = 0;
    std::vector<std::string> SkinNames;  // each at most 63 characters
    std::vector<Md2TexCoord> TexCoords;
    std::vector<Md2Triangle> Triangles;
    std::vector<Md2Frame> Frames;
};

// Limits of the format as common readers allocate for it.
inline constexpr int kMd2MaxVertices = 2048;
inline constexpr int kMd2MaxTexCoords = 2048;
inline constexpr int kMd2MaxTriangles = 4096;
inline constexpr int kMd2MaxSkins = 32;
inline constexpr int kMd2MaxFrames = 512;
inline constexpr int kMd2HeaderSize = 68;
inline constexpr int kMd2FrameHeaderSize = 40;

// The model as MD2 bytes. Throws Exception naming what is wrong when a count
// exceeds the limits above, an index is out of range, a name is too long,
// a frame's vertex count differs from the first frame's, or a value does not
// fit its field.
std::vector<uint8_t> EncodeMd2(const Md2Model& model);

// The format's 162 normal directions: unit vectors spread evenly over the
// sphere, the vertices of an icosahedron whose faces are split into 16.
const std::vector<Md2Point>& Md2NormalDirections();

// Index of the direction closest to `normal` (any length); 0 for a zero vector.
int NearestMd2Normal(const Md2Point& normal);
