#pragma once
// A landscape's land cover as pictures: the light map as 16-bit grey,
// the tile textures as 24-bit colour.

#include <filesystem>
#include <string>

#include "scene/Bitmap24.h"
#include "tools/landscape_tool/HeightExport.h"

// 16-bit grey PNG, side x side pixels: pixel column x of row y shows [x][y],
// light 0 .. 1 mapped linearly onto 0 .. 65535 (rounded half to even), values
// outside clamped to those ends.
std::string LightMapPngBytes(const HeightRows& lightMap);

// 24-bit colour PNG of the bitmap: pixel (x, y) of the picture is pixel
// (x, y) of the bitmap, column x of scan line y.
std::string EncodeBitmapPng(const TBitmap24& bitmap);
