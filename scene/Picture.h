#pragma once
// Pictures read from files into RGB or RGBA pixels. The format is chosen by
// the file's first bytes, never by its name: JPEG (libjpeg-turbo), PNG
// (libpng), BMP and TGA (stb_image) and PCX (our own reader, PCXImage.cpp).
//
// Every reader keeps the same limits: a picture wider or taller than
// MaxPictureSide() is refused from its header, before any pixel memory is
// taken, and the pixel memory grows with the rows the file actually holds, so
// that a file that ends early costs only what it held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "scene/Bitmap24.h"

// A picture that cannot be read: a missing or unreadable file, a format that
// is not supported, or data that is not a valid picture. The message names the
// file and says what is wrong.
class ETextureError : public Exception {
public:
    using Exception::Exception;
};

// Pixels as read: rows from the top down, without padding, each pixel red,
// green, blue and (with four channels) alpha. Grey pictures are expanded to
// three channels, palettes to their colours.
struct TPicture {
    int width = 0, height = 0;
    // The size the file gives: larger than width x height when the picture
    // was scaled down on decode to fit the memory it was allowed.
    int fileWidth = 0, fileHeight = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;

    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * channels; }
};

enum class TPictureFormat { Unknown, JPEG, PNG, BMP, TGA, PCX };

// The format the data's first bytes announce (TGA, which has no signature,
// when its header is plausible and no other format matches).
TPictureFormat DetectPictureFormat(const void* data, std::size_t size);
// "JPEG", "PNG", "BMP", "TGA", "PCX", or "unknown".
const char* PictureFormatName(TPictureFormat format);

// The largest side of a texture the program can use: kMaxPictureSide, or the
// driver's largest texture when that is smaller and known (ReadGLExtensions
// has read it from a current context).
inline constexpr unsigned kMaxPictureSide = 8192;
unsigned MaxPictureSide();

// The largest picture file read: an uncompressed 8192 x 8192 picture of four
// bytes per pixel, with room for its headers.
inline constexpr std::uintmax_t kMaxPictureFileSize = (256ull << 20) + (1ull << 20);

// No limit on what a decoded picture may cost (see PictureBudget.h).
inline constexpr std::uint64_t kNoPictureCostLimit = UINT64_MAX;

// Decodes a picture held in memory, its format chosen by content; sourceName
// names it in error messages. A picture whose PictureCost exceeds maxCost is
// decoded smaller where its format allows (JPEG, see fileWidth) and refused
// otherwise. Raises ETextureError.
TPicture DecodePicture(const void* data, std::size_t size, const std::string& sourceName,
                       unsigned maxSide = MaxPictureSide(), std::uint64_t maxCost = kNoPictureCostLimit);

// Reads and decodes the picture file fileName (a path as given; see
// LoadPictureFromFile for data files). Raises ETextureError naming the file.
TPicture LoadPicture(const std::string& fileName, unsigned maxSide = MaxPictureSide(),
                     std::uint64_t maxCost = kNoPictureCostLimit);

// The format and size a JPEG or PNG picture's header gives, without decoding
// its pixels. Raises ETextureError for other data or a damaged header.
struct TPictureHeader {
    TPictureFormat format = TPictureFormat::Unknown;
    long long width = 0, height = 0;
};
TPictureHeader ReadPictureHeader(const void* data, std::size_t size, const std::string& sourceName);

// The picture as a 24-bit bitmap (alpha dropped), reusing its memory.
TBitmap24 PictureToBitmap24(TPicture picture);

// Loads a data file's picture (looked for in the data folders, see
// LocateDataFile) as a 24-bit bitmap, within the picture memory left
// (PictureBudget.h; not charged: see LoadSharedPicture for textures).
TBitmap24 LoadPictureFromFile(const std::string& fileName);
