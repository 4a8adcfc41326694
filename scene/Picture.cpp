/*
 * Recognises a picture's format from its first bytes, hands the data to the matching decoder and
 * offers the helpers the decoders share: size checks, error texts and row-wise growth of the
 * pixels. Loading from a file reads the bytes, detects the format, decodes within the side and
 * memory limits and, for a bitmap, reorders the channels. A decoder starts a picture without
 * pixels and asks GrowToRows for each row as its data arrives, so a header claiming a huge size
 * does not by itself cause a huge allocation. Failures leave as ETextureError.
 */
#include "scene/Picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/FileReading.h"
#include "scene/DataFile.h"
#include "scene/GLExtensions.h"
#include "scene/PictureBudget.h"
#include "scene/PictureDecoding.h"

namespace {

// The length is tested first because std::equal reads as many bytes as the signature has.
bool StartsWith(const uint8_t* data, std::size_t size, std::initializer_list<uint8_t> signature) {
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), data);
}

bool IsPCXHeader(const uint8_t* data, std::size_t size) {
    const uint8_t version = size > 1 ? data[1] : 0xFF, encoding = size > 2 ? data[2] : 0xFF,
                  bitsPerPixel = size > 3 ? data[3] : 0;
    return size >= 128 && data[0] == 0x0A && (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1 &&
           (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8);
}

// TGA has no signature: its 18-byte header must hold a known image type, a
// colour-map type that fits it and a plausible pixel size.
bool IsTGAHeader(const uint8_t* data, std::size_t size) {
    if (size < 18) return false;
    const uint8_t colourMapType = data[1], imageType = data[2], mapEntryBits = data[7], bitsPerPixel = data[16];
    const unsigned width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
    // Types 9, 10 and 11 are the run-length coded forms of 1, 2 and 3.
    const bool mapped = imageType == 1 || imageType == 9;
    const bool trueColourOrGrey = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (!mapped && !trueColourOrGrey) return false;
    if (mapped && (colourMapType != 1 || bitsPerPixel != 8)) return false;
    // A true-colour or grey picture may still carry a colour map, so type 1 passes here and its
    // entry size is checked next.
    if (trueColourOrGrey && colourMapType > 1) return false;
    if (colourMapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
        return false;
    if (trueColourOrGrey && bitsPerPixel != 8 && bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
        bitsPerPixel != 32)
        return false;
    return width > 0 && height > 0;
}

}  // namespace

// Goes from the firmest evidence to the weakest: fixed signatures first, then the PCX header, and
// TGA last, since its plausibility test could also match data of another format.
TPictureFormat DetectPictureFormat(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (StartsWith(data, size, {0xFF, 0xD8, 0xFF})) return TPictureFormat::JPEG;
    if (StartsWith(data, size, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return TPictureFormat::PNG;
    if (StartsWith(data, size, {'B', 'M'})) return TPictureFormat::BMP;
    if (IsPCXHeader(data, size)) return TPictureFormat::PCX;
    if (IsTGAHeader(data, size)) return TPictureFormat::TGA;
    return TPictureFormat::Unknown;
}

const char* PictureFormatName(TPictureFormat format) {
    switch (format) {
        case TPictureFormat::JPEG: return "JPEG";
        case TPictureFormat::PNG: return "PNG";
        case TPictureFormat::BMP: return "BMP";
        case TPictureFormat::TGA: return "TGA";
        case TPictureFormat::PCX: return "PCX";
        case TPictureFormat::Unknown: break;
    }
    return "unknown";
}

unsigned MaxPictureSide() {
    const int driverLimit = GLExt().maxTextureSize;
    // A driver limit can only lower kMaxPictureSide; a value of 0 or less leaves that constant in
    // force.
    return driverLimit > 0 ? std::min(kMaxPictureSide, static_cast<unsigned>(driverLimit)) : kMaxPictureSide;
}

void ThrowPictureError(TPictureFormat format, const std::string& sourceName, const std::string& reason) {
    // An unknown format is left out of the text, giving: Cannot load picture "name": reason.
    const std::string kind = format == TPictureFormat::Unknown ? "" : std::string(PictureFormatName(format)) + " ";
    throw ETextureError("Cannot load " + kind + "picture \"" + sourceName + "\": " + reason);
}

std::string PictureCostMessage(std::uint64_t width, std::uint64_t height, std::uint64_t maxCost) {
    return "its " + std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
           MegabytesText(PictureCost(width, height)) + ", more than the picture memory has left (" +
           MegabytesText(maxCost) + " of " + MegabytesText(PictureMemoryBudget()) + ")";
}

void CheckPictureSize(TPictureFormat format, const std::string& sourceName, long long width, long long height,
                      unsigned maxSide, std::uint64_t maxCost) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Tested before the limits because sizes worked out from a header can be negative: a PCX with
    // left edge 10 and right edge 5 comes to 5 - 10 + 1 = -4.
    if (width <= 0 || height <= 0) ThrowPictureError(format, sourceName, "the picture claims " + size + ", it has none");
    if (width > maxSide || height > maxSide)
        ThrowPictureError(format, sourceName,
                          "the picture claims " + size + ", more than the largest allowed (" +
                              std::to_string(maxSide) + " per side)");
    if (PictureCost(width, height) > maxCost)
        ThrowPictureError(format, sourceName, PictureCostMessage(width, height, maxCost));
}

// Allocates no pixels. The file size is set equal to the picture size, which suits decoders that
// do not scale.
TPicture StartPicture(int width, int height, int channels) {
    TPicture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.fileWidth = width;
    picture.fileHeight = height;
    return picture;
}

// Makes sure the first rows rows exist and returns the start of the last of them; rows must be at
// least 1. The pointer holds only until the next growth, which may move the pixels. Asking for
// rows already present changes nothing.
uint8_t* GrowToRows(TPicture& picture, int rows) {
    const std::size_t rowBytes = picture.RowBytes();
    const std::size_t needed = rowBytes * static_cast<std::size_t>(rows);
    if (needed > picture.pixels.capacity()) {
        const std::size_t whole = rowBytes * static_cast<std::size_t>(picture.height);
        // Capacity starts at 16 rows and doubles, but never beyond the whole picture. With
        // 300-byte rows and a height of 100 it goes 4800, 9600, 19200 and then 30000 instead of
        // 38400.
        picture.pixels.reserve(std::min(whole, std::max({needed, 2 * picture.pixels.capacity(), rowBytes * 16})));
    }
    if (needed > picture.pixels.size()) picture.pixels.resize(needed);
    return picture.pixels.data() + needed - rowBytes;
}

TPicture DecodePicture(const void* bytes, std::size_t size, const std::string& sourceName, unsigned maxSide,
                       std::uint64_t maxCost) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (size == 0) ThrowPictureError(TPictureFormat::Unknown, sourceName, "the file is empty");
    // The content alone decides the decoder; sourceName is used for messages, so a wrong file
    // extension does no harm.
    const TPictureFormat format = DetectPictureFormat(data, size);
    switch (format) {
        case TPictureFormat::JPEG: return DecodeJPEG(data, size, sourceName, maxSide, maxCost);
        case TPictureFormat::PNG: return DecodePNG(data, size, sourceName, maxSide, maxCost);
        case TPictureFormat::BMP:
        case TPictureFormat::TGA: return DecodeBMPOrTGA(format, data, size, sourceName, maxSide, maxCost);
        case TPictureFormat::PCX: return DecodePCX(data, size, sourceName, maxSide, maxCost);
        case TPictureFormat::Unknown: break;
    }
    ThrowPictureError(format, sourceName, "not a picture in a known format (JPEG, PNG, BMP, TGA or PCX)");
}

// Gives format and size without decoding pixels, for JPEG and PNG only. The size is what the file
// claims; no limit is applied to it.
TPictureHeader ReadPictureHeader(const void* bytes, std::size_t size, const std::string& sourceName) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    TPictureHeader header;
    header.format = DetectPictureFormat(data, size);
    if (header.format == TPictureFormat::JPEG) {
        const auto [width, height] = ReadJPEGSize(data, size, sourceName);
        header.width = width;
        header.height = height;
    } else if (header.format == TPictureFormat::PNG) {
        // The first chunk after the signature is IHDR: width and height, big-endian.
        const auto big = [&](std::size_t at) {
            // The first byte is widened before its shift, so a top bit set there does not overflow
            // an int. Bytes 00 00 04 00 give 1024.
            return static_cast<long long>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        };
        // 24 bytes cover the 8-byte signature, the chunk's length and type, and both sizes. The
        // length test must come first, as memcmp reads bytes 12 to 15.
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            ThrowPictureError(header.format, sourceName, "its header (IHDR) is missing");
        header.width = big(16);
        header.height = big(20);
    } else {
        ThrowPictureError(header.format, sourceName, "not a JPEG or PNG picture");
    }
    return header;
}

TPicture LoadPicture(const std::string& fileName, unsigned maxSide, std::uint64_t maxCost) {
    std::string bytes;
    try {
        bytes = ReadRegularFile(fileName, kMaxPictureFileSize);
    } catch (const EFileReadError& error) {
        // Nothing has been read yet, so the format is still unknown and the message names none.
        ThrowPictureError(TPictureFormat::Unknown, fileName, error.Reason());
    }
    return DecodePicture(bytes.data(), bytes.size(), fileName, maxSide, maxCost);
}

TBitmap24 PictureToBitmap24(TPicture picture) {
    // In place: pixel i moves to 3 * i, never after where it is read from.
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    const std::size_t step = static_cast<std::size_t>(picture.channels);
    uint8_t* pixels = picture.pixels.data();
    for (std::size_t i = 0; i < count; ++i) {
        // All three are read before any is written: with 3 channels source and target are the same
        // bytes, and red and blue trade places. Alpha is dropped.
        const uint8_t red = pixels[step * i], green = pixels[step * i + 1], blue = pixels[step * i + 2];
        pixels[3 * i] = blue;
        pixels[3 * i + 1] = green;
        pixels[3 * i + 2] = red;
    }
    // Cuts off what the closer packing left over: 100 RGBA pixels shrink from 400 bytes to 300.
    picture.pixels.resize(3 * count);
    return TBitmap24(picture.width, picture.height, std::move(picture.pixels));
}

TBitmap24 LoadPictureFromFile(const std::string& fileName) {
    // The memory left at the time of the call caps the decode, so a large JPEG may come back
    // scaled down while other formats are refused.
    return PictureToBitmap24(LoadPicture(LocateDataFile(fileName), MaxPictureSide(), PictureMemoryLeft()));
}
