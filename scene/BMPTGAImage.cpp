// BMP and TGA pictures, decoded with stb_image (Debian's libstb-dev). stb
// reads zeros past the end of the data instead of failing, so the bytes the
// header's pixels need are counted first: a file that ends early is refused
// before the whole picture is allocated.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "scene/PictureDecoding.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS >= kMaxPictureSide);

namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The bytes an uncompressed BMP needs for its pixels, counted from its header
// (0 for an RLE or unknown header, which stb refuses by itself).
std::size_t BMPBytesNeeded(const uint8_t* data, std::size_t size) {
    if (size < 26) return 26;
    const uint32_t pixelOffset = Read32(data + 10), headerSize = Read32(data + 14);
    if (headerSize == 12) {
        const std::size_t width = Read16(data + 18), height = Read16(data + 20);
        const uint32_t bitsPerPixel = Read16(data + 24);
        const std::size_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        return std::max<std::size_t>(pixelOffset, 26) + rowBytes * height;
    }
    if (size < 34) return 34;
    const auto side = [](uint32_t field) { return static_cast<std::size_t>(std::llabs(static_cast<int32_t>(field))); };
    const std::size_t width = side(Read32(data + 18)), height = side(Read32(data + 22));
    const uint32_t bitsPerPixel = Read16(data + 28), compression = Read32(data + 30);
    if (compression != 0 && compression != 3) return 0;
    if (width > kMaxPictureSide || height > kMaxPictureSide || bitsPerPixel > 32) return 0;  // refused by size or by stb
    const std::size_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return std::max<std::size_t>(pixelOffset, 14 + std::size_t{headerSize}) + rowBytes * height;
}

// The bytes a TGA needs for its pixels: a run-length coded one's packets are
// walked (without decoding them) until they cover the picture.
std::size_t TGABytesNeeded(const uint8_t* data, std::size_t size) {
    if (size < 18) return 18;
    const std::size_t idLength = data[0], mapLength = data[1] == 1 ? Read16(data + 5) : 0;
    const std::size_t mapEntryBytes = (data[7] + 7u) / 8, pixelBytes = (data[16] + 7u) / 8;
    const std::size_t width = Read16(data + 12), height = Read16(data + 14);
    const std::size_t start = 18 + idLength + mapLength * mapEntryBytes;
    if (data[2] < 9) return start + width * height * pixelBytes;
    std::size_t position = start, covered = 0;
    const std::size_t pixels = width * height;
    while (covered < pixels) {
        if (position >= size) return position + 1;
        const uint8_t packet = data[position++];
        const std::size_t count = (packet & 0x7Fu) + 1;
        position += packet & 0x80 ? pixelBytes : count * pixelBytes;
        covered += count;
    }
    return position;
}

}  // namespace

TPicture DecodeBMPOrTGA(TPictureFormat format, const uint8_t* data, std::size_t size, const std::string& sourceName,
                        unsigned maxSide, std::uint64_t maxCost) {
    const int length = static_cast<int>(std::min<std::size_t>(size, INT32_MAX));
    int width = 0, height = 0, fileChannels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &fileChannels))
        ThrowPictureError(format, sourceName, std::string("not a valid picture (") + stbi_failure_reason() + ")");
    // A top-down BMP gives its height as a negative number.
    CheckPictureSize(format, sourceName, width, std::llabs(height), maxSide, maxCost);
    const std::size_t needed = format == TPictureFormat::BMP ? BMPBytesNeeded(data, size) : TGABytesNeeded(data, size);
    if (needed > size)
        ThrowPictureError(format, sourceName,
                          "the file ends early: it holds " + std::to_string(size) + " bytes, its " +
                              std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
                              std::to_string(needed));

    // Grey pictures come out as RGB, grey with alpha as RGBA.
    const int channels = fileChannels == 2 || fileChannels == 4 ? 4 : 3;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(data, length, &width, &height, &fileChannels, channels), stbi_image_free);
    if (!decoded) ThrowPictureError(format, sourceName, std::string("not a valid picture (") + stbi_failure_reason() + ")");
    TPicture picture = StartPicture(width, height, channels);
    picture.pixels.assign(decoded.get(), decoded.get() + picture.RowBytes() * static_cast<std::size_t>(height));
    return picture;
}
