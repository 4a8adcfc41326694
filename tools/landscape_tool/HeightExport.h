#pragma once
// A landscape's height map as file contents (raw floats, a 16-bit grey
// picture, a JSON summary) and raw floats read back. Maps are indexed [x][y]
// and square; the tool writes the contents through an AtomicFileSet.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/FileWriting.h"  // CheckOutputPath, checked before a long build
#include "base/JsonSingle.h"
#include "landscape/LandscapeMaps.h"

using HeightRows = tMapOfSingle;

// Little-endian float32, element [x][y] at byte offset (x * side + y) * 4.
std::string RawHeightBytes(const HeightRows& map);

// Reads a file of RawHeightBytes back into a side x side map.
// Throws Exception naming the path if it cannot be read or does not hold
// exactly side * side values.
HeightRows ReadRawHeights(const std::filesystem::path& path, int side);
// The same for bytes already in memory; sourceName names them in messages.
HeightRows RawHeightsFromBytes(const std::string& bytes, int side, const std::string& sourceName);

// Throws Exception naming the file and the cell [x][y] of the first height
// that is not a finite number (infinities and NaN would spread through the
// generator's averages and flatten the map).
void CheckPrimerHeights(const std::filesystem::path& path, const HeightRows& map);

// The highest height of map that is not the marker; none if every cell is.
std::optional<float> HighestPresetHeight(const HeightRows& map);

// The lowest and highest height of a map, all cells counted.
struct HeightSpan {
    float Min = 0, Max = 0;
};
HeightSpan SpanOf(const HeightRows& map);

// Linear map of minHeight .. maxHeight onto 0 .. 65535, rounded half to even;
// heights outside the range are clamped to its ends. An empty or reversed
// range gives 0.
uint16_t HeightToGrey(float height, float minHeight, float maxHeight);

// 16-bit grey PNG, side x side pixels: pixel column x of row y shows [x][y]
// through HeightToGrey.
std::string PngHeightBytes(const HeightRows& map, float minHeight, float maxHeight);

enum class PngKind {
    Grey16,  // one big-endian 16-bit sample per pixel
    Rgb8,    // red, green, blue bytes per pixel
};

// The PNG file of a picture of width x height pixels made from its rows, top
// first, each holding the samples of one row as PNG stores them.
std::string EncodePng(uint32_t width, uint32_t height, PngKind kind, const std::vector<std::vector<uint8_t>>& rows);

// The JSON value, indented, with a final line break.
std::string JsonText(const nlohmann::json& value);
