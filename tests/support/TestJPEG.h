#pragma once
// Writes and decodes JPEG files for tests with libjpeg.

#include <cstdint>
#include <string>
#include <vector>

#include "scene/Bitmap24.h"

// Encodes bitmap as a baseline JPEG at the given quality (1 .. 100) into fileName.
void WriteTestJPEG(const std::string& fileName, const TBitmap24& bitmap, int quality = 100);

// A decoded JPEG: its size, the component count of the file, and its pixels
// as 8-bit RGB, top row first.
struct TestJpegPicture {
    int width = 0, height = 0;
    int fileComponents = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

TestJpegPicture DecodeTestJPEG(const std::vector<uint8_t>& bytes);
