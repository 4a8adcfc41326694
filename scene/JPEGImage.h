#pragma once
// JPEG pictures decoded with libjpeg. Most callers want LoadPicture or
// LoadPictureFromFile (Picture.h), which choose the format by content; these
// take the data as JPEG whatever it is.

#include <cstddef>
#include <string>

#include "scene/Bitmap24.h"
#include "scene/Picture.h"

// Decodes the JPEG file; grey pictures are expanded to three channels.
TBitmap24 LoadJPEGFromFile(const std::string& fileName);
// Decodes JPEG data held in memory; sourceName is used in error messages.
TBitmap24 LoadJPEGFromMemory(const void* data, std::size_t size, const std::string& sourceName);
