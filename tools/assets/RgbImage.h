#pragma once
// A 24-bit picture in memory: rows from top to bottom, three bytes per pixel
// (red, green, blue), no padding.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
    RgbImage(int width, int height);

    int Width;
    int Height;
    std::vector<uint8_t> Pixels;

    uint8_t* Pixel(int x, int y) { return &Pixels[(static_cast<size_t>(y) * Width + x) * 3]; }
    const uint8_t* Pixel(int x, int y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * 3]; }
};
