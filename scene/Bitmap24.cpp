#include "scene/Bitmap24.h"

#include <string>

#include "base/Exceptions.h"

void TBitmap24::SetSize(int width, int height) {
    if (width < 0 || height < 0)
        throw Exception("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
    width_ = width;
    height_ = height;
    bytes_.assign(static_cast<std::size_t>(width) * height * 3, 0);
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
