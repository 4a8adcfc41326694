#pragma once
// JPEG pictures decoded with libjpeg into 24-bit bitmaps.

#include <string>

#include "base/Exceptions.h"
#include "scene/Bitmap24.h"

// A picture that cannot be read: a missing or unreadable file, a format that
// is not supported, or data that is not a valid picture. The message names the
// file and says what is wrong.
class ETextureError : public Exception {
public:
    using Exception::Exception;
};

// The largest picture decoded: at most kMaxPictureSide pixels per side and
// kMaxPicturePixels in all (768 MB of pixels). A header that claims more is
// refused before any pixel memory is taken, and so is a file larger than
// kMaxPictureFileSize bytes.
inline constexpr unsigned kMaxPictureSide = 16384;
inline constexpr unsigned long long kMaxPicturePixels = 1ull << 28;
inline constexpr unsigned long long kMaxPictureFileSize = 256ull << 20;

// Decodes the JPEG file; grey pictures are expanded to three channels.
TBitmap24 LoadJPEGFromFile(const std::string& fileName);
// Decodes JPEG data held in memory; sourceName is used in error messages.
TBitmap24 LoadJPEGFromMemory(const void* data, std::size_t size, const std::string& sourceName);

// Loads a picture chosen by the file's extension ("jpg", "jpeg", any letter
// case); another extension raises ETextureError.
TBitmap24 LoadPictureFromFile(const std::string& fileName);
