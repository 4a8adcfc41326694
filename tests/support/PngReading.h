#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

// A PNG file as libpng reads it without transformations: the header's fields
// and each row's raw bytes (16-bit samples are stored big-endian).
struct TestPngPicture {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<std::vector<uint8_t>> rows;

    // The sample at column x of row y in a 16-bit grey picture.
    uint16_t Grey16(int x, int y) const { return static_cast<uint16_t>(rows[y][2 * x] << 8 | rows[y][2 * x + 1]); }
};

TestPngPicture ReadTestPng(const std::filesystem::path& path);
