#pragma once
// The records of an MD2 (Quake II) model file, as the MD2 reader reads them.
// All values are little-endian.

#include <cstdint>

// The 68-byte header: seventeen 32-bit signed integers.
struct TMD2Header {
    std::int32_t Identifier;
    std::int32_t Version;
    std::int32_t SkinWidth;
    std::int32_t SkinHeight;
    std::int32_t FrameSize;
    std::int32_t NumSkins;
    std::int32_t NumVertices;
    std::int32_t NumTexCoords;
    std::int32_t NumTriangles;
    std::int32_t NumGLCommands;
    std::int32_t NumFrames;
    std::int32_t OffsetSkins;
    std::int32_t OffsetTexCoords;
    std::int32_t OffsetTriangles;
    std::int32_t OffsetFrames;
    std::int32_t OffsetGLCommands;
    std::int32_t OffsetEnd;
};

inline constexpr char kMD2Identifier[4] = {'I', 'D', 'P', '2'};  // the header's first four bytes
inline constexpr std::int32_t kMD2Version = 8;                    // the only version there is

inline constexpr int kMD2HeaderSize = 68;
inline constexpr int kMD2SkinNameSize = 64;
inline constexpr int kMD2TexCoordSize = 4;      // s, t: 16-bit signed texels
inline constexpr int kMD2TriangleSize = 12;     // three 16-bit vertex and three 16-bit texture-coordinate indices
inline constexpr int kMD2FrameHeaderSize = 40;  // scale (3 floats), translate (3 floats), 16-byte name
inline constexpr int kMD2FrameNameSize = 16;
inline constexpr int kMD2FrameVertexSize = 4;  // x, y, z bytes and a normal index (not used)

// One stored triangle corner: a vertex index and its texture coordinate.
struct TMD2Corner {
    int VertexIndex;
    float S, T;
};

struct TMD2Triangle {
    TMD2Corner Corners[3];
};
