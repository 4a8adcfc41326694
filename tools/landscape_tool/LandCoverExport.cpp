/*
 * Lays out a light map and a 24-bit bitmap as PNG rows and passes both to EncodePng, which refuses
 * empty pictures and does the encoding. Light goes through the same grey scaling as heights, with
 * the fixed range 0 to 1.
 */
#include "tools/landscape_tool/LandCoverExport.h"

#include "base/Exceptions.h"

#include <cstdint>

std::string LightMapPngBytes(const HeightRows& lightMap) {
    const size_t side = static_cast<size_t>(lightMap.Side());
    if (side == 0) throw Exception("The light map is empty");
    std::vector<std::vector<uint8_t>> rows(side, std::vector<uint8_t>(side * 2));
    for (int x = 0; x < lightMap.Side(); ++x) {
        for (int y = 0; y < lightMap.Side(); ++y) {
            // Light 0.25 scales to 16383.75 and is stored as 16384.
            const uint16_t grey = HeightToGrey(lightMap[x][y], 0, 1);
            rows[y][x * 2] = static_cast<uint8_t>(grey >> 8);
            rows[y][x * 2 + 1] = static_cast<uint8_t>(grey & 0xFF);
        }
    }
    return EncodePng(static_cast<uint32_t>(side), static_cast<uint32_t>(side), PngKind::Grey16, rows);
}

std::string EncodeBitmapPng(const TBitmap24& bitmap) {
    const int width = bitmap.Width(), height = bitmap.Height();
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(static_cast<size_t>(width) * 3));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = bitmap.ScanLine(y);  // blue, green, red
        std::vector<uint8_t>& row = rows[y];
        for (int x = 0; x < width; ++x) {
            // The outer bytes change places: blue 10, green 20, red 30 is written as 30, 20, 10.
            row[3 * x] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x];
        }
    }
    return EncodePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), PngKind::Rgb8, rows);
}
