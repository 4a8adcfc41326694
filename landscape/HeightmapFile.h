#pragma once
// Heightmaps made by other programs (or by veldt-landscape itself), read into
// a square height field that the landscape's steps can light and paint.
//
// Accepted:
//   - PNG pictures of 8 or 16 bits (1, 2 and 4 bits are taken as 8) whose
//     pixels are grey: grey, grey with alpha (the alpha is ignored), and RGB,
//     RGBA or palette pictures in which every pixel has red = green = blue.
//     Pixel (x, y), column x of row y, is the height at [x][y].
//   - Raw files of little-endian samples with their size given (or read from
//     the JSON summary veldt-landscape --json writes beside its --raw file):
//     16-bit unsigned samples in rows of pixels, top row first, as terrain
//     programs write them (sample (x, y) at index y * width + x); 32-bit
//     floats in the layout of veldt-landscape --raw (height [x][y] at index
//     x * height + y), which are heights in map units.
// Not accepted: other pictures (JPEG, BMP, TGA, PCX), coloured pixels, raw
// files of other sample types (8-bit, signed, big-endian, 64-bit), a header of
// any kind in front of raw samples, and maps wider or taller than
// kMaxHeightmapSide.
//
// Integer samples map linearly from 0 .. their largest value (255 or 65535)
// onto the height range (by default the whole 16-bit tile range, or the range
// the JSON beside the file names); float samples are heights as they stand,
// or, with a height range given, their lowest .. highest mapped onto it.
//
// A map whose sides are not both 2^n + 1 is extended to the next such square
// by repeating its last column and row.
//
// Every failure raises EInvalidData (a damaged or unsuitable file) or
// EFileReadError (a file that cannot be read), with the file's name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The largest heightmap read, per side: 2^12 + 1 samples.
inline constexpr int kMaxHeightmapSide = 4097;

// The 16-bit tile range in map units: the default height range of integer samples.
inline constexpr float kLowestTileHeight = -32768.0f;
inline constexpr float kHighestTileHeight = 32767.0f;

// The size of a raw file's map in samples.
struct tHeightmapSize {
    int Width = 0;
    int Height = 0;
};

// Heights in map units: Low is what sample 0 becomes, High the largest sample.
struct tHeightRange {
    float Low = kLowestTileHeight;
    float High = kHighestTileHeight;
};

struct tHeightmapReadOptions {
    // The size of a raw file's map; none: from the JSON beside the file.
    std::optional<tHeightmapSize> Size;
    // None: what the file's format implies, or the JSON's.
    std::optional<tHeightRange> Range;
};

// What veldt-landscape --json says about the map it wrote.
struct tLandscapeSummary {
    int MapSize = 0;
    float MinHeight = 0;
    float MaxHeight = 0;
    // The random stream's state where the land cover began (or would have).
    std::optional<uint32_t> LandCoverRandomState;
};

enum class tHeightmapFormat { Png8, Png16, RawUInt16, RawFloat32 };
// "8-bit PNG", "16-bit PNG", "raw 16-bit", "raw 32-bit float".
const char* HeightmapFormatName(tHeightmapFormat format);

struct tHeightmap {
    tHeightmapFormat Format = tHeightmapFormat::Png16;
    // The samples the file holds along x and y.
    int Width = 0;
    int Height = 0;
    // Side of the square field: the least 2^n + 1 (n >= 1) not below Width and Height.
    int Side = 0;
    // Side x Side heights in map units, [x][y] at x * Side + y.
    std::vector<float> Heights;
    // The range the samples were mapped onto (float samples taken as they
    // stand: the lowest and highest height).
    tHeightRange Range;
    // From the summary beside the file, when it describes this map: where
    // the land cover of the landscape it was written from drew its numbers.
    std::optional<uint32_t> LandCoverRandomState;

    float At(int x, int y) const { return Heights[static_cast<size_t>(x) * Side + y]; }
};

// The least 2^n + 1 (n >= 1) that is at least samples; 0 when that is
// beyond kMaxHeightmapSide.
int HeightmapSideFor(int samples);

// Throws Exception unless range is finite, Low lies below High and both lie
// within the 16-bit tile range.
void CheckHeightRange(const tHeightRange& range);

// Parses the JSON that veldt-landscape --json writes (text); none when it is
// not such a summary.
std::optional<tLandscapeSummary> ParseLandscapeSummary(const std::string& text);

// The file beside a heightmap where veldt-landscape --json would have put its
// summary: the same name with the extension ".json".
std::filesystem::path SummaryPathBeside(const std::filesystem::path& file);

// Reads a heightmap file (and the summary beside it, when there is one and it
// is needed or fits). Throws as described at the top.
tHeightmap ReadHeightmap(const std::filesystem::path& file, const tHeightmapReadOptions& options);

// The same for a file already in memory; sourceName names it in messages and
// summary is what the JSON beside it said.
tHeightmap DecodeHeightmap(const std::string& bytes, const std::string& sourceName,
                           const tHeightmapReadOptions& options, const std::optional<tLandscapeSummary>& summary);
