#pragma once
// Writing a landscape's land cover to pictures: the light map as 16-bit grey,
// the tile textures as 24-bit colour.

#include <filesystem>
#include <string>
#include <vector>

#include "scene/Bitmap24.h"
#include "tools/landscape_tool/HeightExport.h"

class AtomicFileSet;
class TGLMaterialLibrary;
class tGLCustomRandomHDS;

// 16-bit grey PNG, side x side pixels: pixel column x of row y shows [x][y],
// light 0 .. 1 mapped linearly onto 0 .. 65535 (rounded half to even), values
// outside clamped to those ends.
std::string LightMapPngBytes(const HeightRows& lightMap);
void WritePngLightMap(const std::filesystem::path& path, const HeightRows& lightMap);

// 24-bit colour PNG of the bitmap: pixel (x, y) of the picture is pixel
// (x, y) of the bitmap, column x of scan line y.
std::string EncodeBitmapPng(const TBitmap24& bitmap);
void WritePngBitmap(const std::filesystem::path& path, const TBitmap24& bitmap);

// Writes the texture of every tile of the landscape, as registered in the
// library, into folder as "<material name>.png", all of them or none;
// returns the file names. Throws Exception naming a tile whose material is
// missing.
std::vector<std::string> WriteTileTextures(const std::filesystem::path& folder, tGLCustomRandomHDS& landscape,
                                           TGLMaterialLibrary& library);
// The same into a set of outputs that the caller commits with its others.
std::vector<std::string> StageTileTextures(AtomicFileSet& files, const std::filesystem::path& folder,
                                           tGLCustomRandomHDS& landscape, TGLMaterialLibrary& library);
