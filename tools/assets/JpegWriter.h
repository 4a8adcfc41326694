#pragma once
// JPEG compression of a picture in memory (libjpeg).

#include "tools/assets/RgbImage.h"

#include <cstdint>
#include <vector>

// The picture as a baseline JPEG file with the given quality (1 to 100).
// Throws Exception if the quality is out of range or libjpeg reports an error.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);
