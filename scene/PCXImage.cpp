// PCX pictures, the skin format of Quake 2 models, read by our own small
// reader (no well-kept library reads PCX). Read: 8 bits per pixel in one plane
// with the 256-colour palette at the end of the file (what Quake 2 writes),
// or in three (RGB) or four (RGBA) planes; run-length coded or not.
//
// Layout: a 128-byte header, then the scan lines, each plane's bytes of a
// line one after another (bytesPerLine of them per plane, at least the
// width), coded in runs: a byte with both top bits set repeats the next byte
// (its low six bits) times; any other byte stands for itself. Runs may go on
// from one line into the next. An 8-bit one-plane picture ends with 0x0C and
// 768 bytes of palette (red, green, blue for each index).

#include <vector>

#include "scene/PictureDecoding.h"

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 768;
constexpr uint8_t kPaletteMarker = 0x0C;

struct PCXHeader {
    unsigned encoding, bitsPerPixel, planes, bytesPerLine;
    long long width, height;
};

PCXHeader ReadHeader(const uint8_t* data) {
    auto read16 = [data](std::size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
    PCXHeader header;
    header.encoding = data[2];
    header.bitsPerPixel = data[3];
    header.width = static_cast<long long>(read16(8)) - read16(4) + 1;
    header.height = static_cast<long long>(read16(10)) - read16(6) + 1;
    header.planes = data[65];
    header.bytesPerLine = read16(66);
    return header;
}

// Hands out the decoded bytes of the scan lines, run after run.
class TRunDecoder {
public:
    TRunDecoder(const uint8_t* begin, const uint8_t* end, bool runLengthCoded)
        : position_(begin), end_(end), runLengthCoded_(runLengthCoded) {}

    // Fills out with the next bytes; false when the data ends first.
    bool Read(uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            while (runLeft_ == 0) {
                if (position_ == end_) return false;
                const uint8_t code = *position_++;
                if (runLengthCoded_ && (code & 0xC0) == 0xC0) {
                    if (position_ == end_) return false;
                    runLeft_ = code & 0x3F;
                    runValue_ = *position_++;
                } else {
                    runLeft_ = 1;
                    runValue_ = code;
                }
            }
            out[i] = runValue_;
            --runLeft_;
        }
        return true;
    }

private:
    const uint8_t* position_;
    const uint8_t* end_;
    bool runLengthCoded_;
    unsigned runLeft_ = 0;
    uint8_t runValue_ = 0;
};

}  // namespace

TPicture DecodePCX(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                   std::uint64_t maxCost) {
    constexpr TPictureFormat pcx = TPictureFormat::PCX;
    if (size < kHeaderSize)
        ThrowPictureError(pcx, sourceName, "the file ends early: " + std::to_string(size) + " bytes, less than a header");
    if (data[0] != 0x0A) ThrowPictureError(pcx, sourceName, "not a PCX file (it does not begin with 0x0A)");
    const PCXHeader header = ReadHeader(data);
    if (header.encoding > 1)
        ThrowPictureError(pcx, sourceName, "unknown encoding " + std::to_string(header.encoding));
    if (header.bitsPerPixel != 8 || (header.planes != 1 && header.planes != 3 && header.planes != 4))
        ThrowPictureError(pcx, sourceName,
                          "unsupported layout: " + std::to_string(header.bitsPerPixel) + " bits per pixel in " +
                              std::to_string(header.planes) +
                              " planes (8 bits in 1 plane with a palette, or in 3 or 4 planes, are read)");
    CheckPictureSize(pcx, sourceName, header.width, header.height, maxSide, maxCost);
    if (header.bytesPerLine < header.width)
        ThrowPictureError(pcx, sourceName,
                          "its lines hold " + std::to_string(header.bytesPerLine) + " bytes, fewer than its width of " +
                              std::to_string(header.width) + " pixels");

    const bool paletted = header.planes == 1;
    const uint8_t* end = data + size;
    const uint8_t* palette = nullptr;
    if (paletted) {
        if (size < kHeaderSize + 1 + kPaletteSize || data[size - kPaletteSize - 1] != kPaletteMarker)
            ThrowPictureError(pcx, sourceName, "the 256-colour palette at the end of the file is missing");
        palette = data + size - kPaletteSize;
        end = palette - 1;
    }

    TPicture picture = StartPicture(static_cast<int>(header.width), static_cast<int>(header.height),
                                    header.planes == 4 ? 4 : 3);
    const std::size_t width = static_cast<std::size_t>(header.width), stride = header.bytesPerLine;
    std::vector<uint8_t> line(stride * header.planes);
    TRunDecoder runs(data + kHeaderSize, end, header.encoding == 1);
    for (int y = 0; y < picture.height; ++y) {
        if (!runs.Read(line.data(), line.size()))
            ThrowPictureError(pcx, sourceName,
                              "the file ends early: its pixels stop in line " + std::to_string(y + 1) + " of " +
                                  std::to_string(picture.height));
        uint8_t* out = GrowToRows(picture, y + 1);
        for (std::size_t x = 0; x < width; ++x) {
            if (paletted) {
                const uint8_t* colour = palette + 3 * std::size_t{line[x]};
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
            } else {
                for (unsigned plane = 0; plane < header.planes; ++plane) *out++ = line[plane * stride + x];
            }
        }
    }
    return picture;
}
