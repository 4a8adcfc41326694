#pragma once
// Writing a landscape's land cover to pictures: the light map as 16-bit grey,
// the tile textures as 24-bit colour.

#include <filesystem>
#include <string>

#include "scene/Bitmap24.h"
#include "tools/landscape_tool/HeightExport.h"

// 16-bit grey PNG, side x side pixels: pixel column x of row y shows [x][y],
// light 0 .. 1 mapped linearly onto 0 .. 65535 (rounded half to even), values
// outside clamped to those ends.
std::string LightMapPngBytes(const HeightRows& lightMap);
void WritePngLightMap(const std::filesystem::path& path, const HeightRows& lightMap);

// 24-bit colour PNG of the bitmap: pixel (x, y) of the picture is pixel
// (x, y) of the bitmap, column x of scan line y.
std::string EncodeBitmapPng(const TBitmap24& bitmap);
void WritePngBitmap(const std::filesystem::path& path, const TBitmap24& bitmap);
