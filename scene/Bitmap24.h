#pragma once
// A picture of 24-bit pixels held in memory: scan lines from the top row down,
// each pixel three bytes in the order blue, green, red. Colours as single
// values are 0x00BBGGRR (red in the lowest byte).

#include <cstdint>
#include <vector>

using TColor = uint32_t;

inline TColor RGBToColor(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
inline uint8_t GetRValue(TColor color) { return static_cast<uint8_t>(color & 0xFF); }
inline uint8_t GetGValue(TColor color) { return static_cast<uint8_t>((color >> 8) & 0xFF); }
inline uint8_t GetBValue(TColor color) { return static_cast<uint8_t>((color >> 16) & 0xFF); }

class TBitmap24 {
public:
    TBitmap24() = default;
    TBitmap24(int width, int height) { SetSize(width, height); }
    // Takes bytes as the pixels: width * height * 3 of them, rows from the top,
    // blue, green, red; another count raises an Exception.
    TBitmap24(int width, int height, std::vector<uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizes to width x height black pixels; negative sizes raise an Exception.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }

    // Scan line y (0 = top): Width() * 3 bytes, blue, green, red per pixel.
    // y outside 0 .. Height() - 1 raises an Exception.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    // Pixel read and write as 0x00BBGGRR; a position outside the picture raises an Exception.
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    // Reverses the order of the scan lines, in place.
    void FlipVertically();

    // All scan lines, top first, without padding.
    const uint8_t* Bits() const { return bytes_.data(); }
    bool Empty() const { return width_ == 0 || height_ == 0; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> bytes_;
};
