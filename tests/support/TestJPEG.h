#pragma once
// Writes JPEG files for tests with libjpeg.

#include <string>

#include "scene/Bitmap24.h"

// Encodes bitmap as a baseline JPEG at the given quality (1 .. 100) into fileName.
void WriteTestJPEG(const std::string& fileName, const TBitmap24& bitmap, int quality = 100);
