/*
 * Keeps a picture as one contiguous run of bytes, width * height * 3 long with no padding between
 * rows. SetSize and the byte-taking constructor set up that length, and the row and pixel
 * accessors rely on it for their offsets. The pixel accessors check x themselves and leave the
 * check of y to ScanLine. A pointer from ScanLine must not be kept across SetSize, which refills
 * the storage.
 */
#include "scene/Bitmap24.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/Exceptions.h"

void TBitmap24::SetSize(int width, int height) {
    if (width < 0 || height < 0)
        throw Exception("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
    width_ = width;
    height_ = height;
    // The cast makes the product a size_t: 30000 x 30000 x 3 is 2.7 billion, too much for a 32-bit
    // int.
    bytes_.assign(static_cast<std::size_t>(width) * height * 3, 0);
}

TBitmap24::TBitmap24(int width, int height, std::vector<uint8_t> bytes) {
    if (width < 0 || height < 0 || bytes.size() != static_cast<std::size_t>(width) * height * 3)
        throw Exception("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " for " +
                        std::to_string(bytes.size()) + " bytes");
    width_ = width;
    height_ = height;
    bytes_ = std::move(bytes);
}

void TBitmap24::FlipVertically() {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    // Five rows swap 0 with 4 and 1 with 3, leaving row 2 alone; with no rows, bottom starts at -1
    // and nothing runs.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bytes_.begin() + static_cast<std::ptrdiff_t>(rowBytes * top),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(rowBytes * (top + 1)),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(rowBytes * bottom));
}

uint8_t* TBitmap24::ScanLine(int y) { return const_cast<uint8_t*>(static_cast<const TBitmap24&>(*this).ScanLine(y)); }

const uint8_t* TBitmap24::ScanLine(int y) const {
    if (y < 0 || y >= height_) throw Exception("Scan line index out of range (" + std::to_string(y) + ")");
    return bytes_.data() + static_cast<std::size_t>(y) * width_ * 3;
}

TColor TBitmap24::Pixels(int x, int y) const {
    if (x < 0 || x >= width_) throw Exception("Pixel index out of range (" + std::to_string(x) + ")");
    const uint8_t* p = ScanLine(y) + 3 * x;
    return RGBToColor(p[2], p[1], p[0]);
}

void TBitmap24::SetPixels(int x, int y, TColor color) {
    if (x < 0 || x >= width_) throw Exception("Pixel index out of range (" + std::to_string(x) + ")");
    uint8_t* p = ScanLine(y) + 3 * x;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
}
