// Makes small MD2 seeds for the MD2 fuzz targets out of full models: a
// character of 198 frames takes the fuzzer tens of milliseconds per input,
// while the same model cut to a few frames still reaches every branch of the
// reader. For each FILE it writes into OUT_DIR:
//   NAME.first2.md2      the first two frames
//   NAME.animations.md2  the first frame of every animation (the frame names
//                        the actor makes its animation list from), with the
//                        first 48 vertices and the triangles among them
//   NAME.triangles.md2   the first two frames and the first 8 triangles
// The blocks are written one after the other (header, skins, texture
// coordinates, triangles, frames) with the header's counts and offsets set
// to match; GL command lists are left out.
//
//   md2-seeds OUT_DIR FILE...
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/FileMD2.h"
#include "models/TypesMD2.h"

namespace {

using Bytes = std::vector<char>;

constexpr int kTrianglesKept = 8;
constexpr int kVerticesKept = 48;

// Header fields by index (each 4 bytes).
enum Field {
    kFrameSize = 4,
    kNumSkins,
    kNumVertices,
    kNumTexCoords,
    kNumTriangles,
    kNumGLCommands,
    kNumFrames,
    kOffsetSkins,
    kOffsetTexCoords,
    kOffsetTriangles,
    kOffsetFrames,
    kOffsetGLCommands,
    kOffsetEnd
};

std::int32_t Get(const Bytes& file, int field) {
    std::int32_t value;
    std::memcpy(&value, file.data() + 4 * field, 4);
    return value;
}

void Set(Bytes& file, int field, std::int32_t value) { std::memcpy(file.data() + 4 * field, &value, 4); }

// The bytes [offset, offset + size) of file, or an error naming the block.
Bytes Block(const Bytes& file, std::int64_t offset, std::int64_t size, const char* what) {
    if (offset < 0 || size < 0 || offset + size > static_cast<std::int64_t>(file.size()))
        throw std::runtime_error(std::string(what) + " lie outside the file");
    return Bytes(file.begin() + offset, file.begin() + offset + size);
}

// The model with only the given frames, the first vertexCount vertices and
// those of the first triangleCount triangles whose corners all lie among them.
Bytes Trim(const Bytes& file, const std::vector<int>& frames, int vertexCount, int triangleCount) {
    Bytes header(file.begin(), file.begin() + kMD2HeaderSize);
    const std::int64_t frameSize = Get(file, kFrameSize);
    const std::int64_t keptFrameSize = kMD2FrameHeaderSize + std::int64_t{vertexCount} * kMD2FrameVertexSize;
    if (vertexCount > Get(file, kNumVertices) || keptFrameSize > frameSize)
        throw std::runtime_error("fewer vertices than asked for");
    const Bytes skins =
        Block(file, Get(file, kOffsetSkins), std::int64_t{Get(file, kNumSkins)} * kMD2SkinNameSize, "skin names");
    const Bytes texCoords = Block(file, Get(file, kOffsetTexCoords),
                                  std::int64_t{Get(file, kNumTexCoords)} * kMD2TexCoordSize, "texture coordinates");
    const Bytes allTriangles =
        Block(file, Get(file, kOffsetTriangles), std::int64_t{triangleCount} * kMD2TriangleSize, "triangles");
    Bytes triangles;
    for (std::size_t t = 0; t < allTriangles.size(); t += kMD2TriangleSize) {
        std::int16_t corners[3];
        std::memcpy(corners, allTriangles.data() + t, sizeof corners);
        if (std::all_of(std::begin(corners), std::end(corners), [&](std::int16_t v) { return v < vertexCount; }))
            triangles.insert(triangles.end(), allTriangles.begin() + t, allTriangles.begin() + t + kMD2TriangleSize);
    }
    Bytes frameBytes;
    for (const int n : frames) {
        const Bytes frame = Block(file, Get(file, kOffsetFrames) + n * frameSize, keptFrameSize, "frames");
        frameBytes.insert(frameBytes.end(), frame.begin(), frame.end());
    }
    Set(header, kFrameSize, static_cast<std::int32_t>(keptFrameSize));
    Set(header, kNumVertices, vertexCount);
    triangleCount = static_cast<int>(triangles.size() / kMD2TriangleSize);

    std::int32_t offset = kMD2HeaderSize;
    Set(header, kOffsetSkins, offset);
    offset += static_cast<std::int32_t>(skins.size());
    Set(header, kOffsetTexCoords, offset);
    offset += static_cast<std::int32_t>(texCoords.size());
    Set(header, kOffsetTriangles, offset);
    offset += static_cast<std::int32_t>(triangles.size());
    Set(header, kOffsetFrames, offset);
    offset += static_cast<std::int32_t>(frameBytes.size());
    Set(header, kOffsetGLCommands, offset);
    Set(header, kOffsetEnd, offset);
    Set(header, kNumTriangles, triangleCount);
    Set(header, kNumFrames, static_cast<std::int32_t>(frames.size()));
    Set(header, kNumGLCommands, 0);

    Bytes out = header;
    for (const Bytes* part : std::initializer_list<const Bytes*>{&skins, &texCoords, &triangles, &frameBytes})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// The first frame of every run of frames that share an animation name.
std::vector<int> FirstFrameOfEachAnimation(const Bytes& file) {
    std::vector<int> frames;
    std::string previous;
    for (int n = 0; n < Get(file, kNumFrames); ++n) {
        const Bytes name = Block(file, Get(file, kOffsetFrames) + n * std::int64_t{Get(file, kFrameSize)} + 24,
                                 kMD2FrameNameSize, "frame names");
        const std::string animation = TFileMD2::AnimationNameOf(name.data(), name.size());
        if (n == 0 || animation != previous) frames.push_back(n);
        previous = animation;
    }
    return frames;
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: md2-seeds OUT_DIR FILE...\n";
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        try {
            std::ifstream in(path, std::ios::binary);
            const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (file.size() < static_cast<std::size_t>(kMD2HeaderSize))
                throw std::runtime_error("shorter than a header");
            const int frameCount = Get(file, kNumFrames);
            const int vertexCount = Get(file, kNumVertices);
            const int triangleCount = Get(file, kNumTriangles);
            if (frameCount < 0 || vertexCount < 0 || triangleCount < 0) throw std::runtime_error("negative counts");
            const std::vector<int> firstTwo =
                frameCount >= 2 ? std::vector<int>{0, 1} : std::vector<int>(frameCount, 0);
            const std::string stem = path.stem().string();
            Write(outDir / (stem + ".first2.md2"), Trim(file, firstTwo, vertexCount, triangleCount));
            Write(outDir / (stem + ".animations.md2"),
                  Trim(file, FirstFrameOfEachAnimation(file), std::min(vertexCount, kVerticesKept), triangleCount));
            Write(outDir / (stem + ".triangles.md2"),
                  Trim(file, firstTwo, vertexCount, std::min(triangleCount, kTrianglesKept)));
        } catch (const std::exception& e) {
            std::cerr << "md2-seeds: " << path.string() << ": " << e.what() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
