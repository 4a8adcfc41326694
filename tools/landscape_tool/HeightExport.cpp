/*
 * Converts square height maps into file contents held in memory, and raw contents back into maps;
 * the output functions touch no file themselves. The raw route copies each float's bits unchanged,
 * so a map survives the round trip exactly. The picture route scales every height to a 16-bit grey
 * value, lays the values out as PNG rows and hands them to EncodePng, which also serves pictures
 * that are not height maps. Failures, those inside libpng included, reach the caller as Exception.
 */
#include "tools/landscape_tool/HeightExport.h"

#include "base/Exceptions.h"
#include "base/FileReading.h"
#include "base/FileWriting.h"
#include "base/JsonText.h"
#include "base/Rounding.h"
#include "landscape/LandscapeMaps.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Doubles as the check for an empty map, so callers can read cell [0][0] or size buffers
// afterwards.
size_t SideOf(const HeightRows& map) {
    if (map.Empty()) throw Exception("The height map is empty");
    return static_cast<size_t>(map.Side());
}

std::string WrongRawSize(const std::string& sourceName, std::uintmax_t size, int side) {
    // The cast comes first so that the whole product is computed in size_t: a side of 32769 needs
    // 4295229444 bytes, more than 32 bits hold.
    const size_t expected = static_cast<size_t>(side) * side * 4;
    return "Cannot read " + sourceName + ": it holds " + std::to_string(size) + " bytes, a map of " +
           std::to_string(side) + " x " + std::to_string(side) + " heights needs " + std::to_string(expected);
}

}  // namespace

std::string RawHeightBytes(const HeightRows& map) {
    const size_t side = SideOf(map);
    std::string bytes;
    bytes.reserve(side * side * 4);
    for (float h : map.Cells()) {
        // Shifting the bits out low byte first makes the result independent of the host's byte
        // order: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
        const uint32_t bits = std::bit_cast<uint32_t>(h);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    return bytes;
}

HeightRows ReadRawHeights(const std::filesystem::path& path, int side) {
    if (side < 1) throw Exception("Invalid map side " + std::to_string(side));
    const size_t expected = static_cast<size_t>(side) * side * 4;
    // Only a regular file (never a folder, a pipe or a device), and only one
    // of exactly the map's size is read at all.
    const std::uintmax_t size = CheckRegularFile(path, std::numeric_limits<std::uintmax_t>::max());
    // Comparing sizes before reading refuses a wrong file without loading it, with both sizes in
    // the message.
    if (size != expected) throw Exception(WrongRawSize(Quoted(path), size, side));
    // The byte count is checked again in there, so a file that shrank in the meantime is refused
    // instead of being read past its end.
    return RawHeightsFromBytes(ReadRegularFile(path, expected), side, Quoted(path));
}

HeightRows RawHeightsFromBytes(const std::string& bytes, int side, const std::string& sourceName) {
    if (side < 1) throw Exception("Invalid map side " + std::to_string(side));
    const size_t expected = static_cast<size_t>(side) * side * 4;
    if (bytes.size() != expected) throw Exception(WrongRawSize(sourceName, bytes.size(), side));
    HeightRows map(side, 0.0f);
    size_t offset = 0;
    // Fills the cells in the same order in which RawHeightBytes walks them; the two loops must
    // stay in step. The inner cast to uint8_t matters where char is signed: byte 0x80 would
    // otherwise widen to 0xFFFFFF80 and set all the higher bits.
    for (float& h : map.Cells()) {
        uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8)
            bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset++])) << shift;
        h = std::bit_cast<float>(bits);
    }
    return map;
}

void CheckPrimerHeights(const std::filesystem::path& path, const HeightRows& map) {
    for (int x = 0; x < map.Side(); ++x) {
        for (int y = 0; y < map.Side(); ++y) {
            if (std::isfinite(map[x][y])) continue;
            std::ostringstream message;
            message << "The primer " << Quoted(path) << " holds " << map[x][y] << " at [" << x << "][" << y
                    << "]: every height must be a finite number, or " << EmptyHeight << " for a cell to generate";
            throw Exception(message.str());
        }
    }
}

// Starts with no value instead of 0, so a map whose heights are all negative gives its true top:
// -5 and -3 give -3. Expects finite heights, since a NaN taken first would stay: no height
// compares greater than it.
std::optional<float> HighestPresetHeight(const HeightRows& map) {
    std::optional<float> highest;
    for (float h : map.Cells())
        if (h != EmptyHeight && (!highest || h > *highest)) highest = h;
    return highest;
}

HeightSpan SpanOf(const HeightRows& map) {
    // Called only for its exception on an empty map; the next line needs a cell to exist.
    SideOf(map);
    // Starting from a real cell keeps 0 out of the span when all heights lie on one side of it.
    HeightSpan span{map[0][0], map[0][0]};
    for (float h : map.Cells()) {
        span.Min = std::min(span.Min, h);
        span.Max = std::max(span.Max, h);
    }
    return span;
}

uint16_t HeightToGrey(float height, float minHeight, float maxHeight) {
    const double range = static_cast<double>(maxHeight) - minHeight;
    // The negated comparison also catches a NaN range, and equal ends must stop here because the
    // next step divides by the range.
    if (!(range > 0) || !std::isfinite(range) || std::isnan(height)) return 0;
    const double scaled = (static_cast<double>(height) - minHeight) / range * 65535.0;
    // Clamping comes before the conversion, because converting a double outside the integer's
    // range is undefined; infinite heights end up at 0 or 65535 here. In a range of 0 to 1, height
    // 0.5 scales to 32767.5 and becomes 32768.
    if (scaled <= 0) return 0;
    if (scaled >= 65535) return 65535;
    return static_cast<uint16_t>(RoundToInt(scaled));
}

namespace {

// libpng reports errors through a callback that must not return: it jumps
// back into EncodePng, which turns the message into an exception.
struct PngWriting {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    std::string bytes;
};

// Copies the message into the PngWriting before jumping, so EncodePng can still read it after
// libpng's frames are gone.
void OnPngError(png_structp png, png_const_charp message) {
    auto* writing = static_cast<PngWriting*>(png_get_error_ptr(png));
    writing->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

// Drops warnings; with a null handler libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng delivers the file in pieces, in order, so appending them builds the complete file.
void OnPngData(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngWriting*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}

void OnPngFlush(png_structp) {}

}  // namespace

std::string PngHeightBytes(const HeightRows& map, float minHeight, float maxHeight) {
    const size_t side = SideOf(map);
    if (side > 0x7FFFFFFF) throw Exception("The height map is too large for a PNG picture");
    // Rows of big-endian 16-bit samples, as PNG stores them.
    std::vector<std::vector<uint8_t>> rows(side, std::vector<uint8_t>(side * 2));
    for (size_t y = 0; y < side; ++y) {
        for (size_t x = 0; x < side; ++x) {
            // The map's first index is the picture's column, so each picture row gathers one cell
            // from every x.
            const uint16_t grey = HeightToGrey(map[static_cast<int>(x)][y], minHeight, maxHeight);
            rows[y][x * 2] = static_cast<uint8_t>(grey >> 8);
            rows[y][x * 2 + 1] = static_cast<uint8_t>(grey & 0xFF);
        }
    }
    return EncodePng(static_cast<uint32_t>(side), static_cast<uint32_t>(side), PngKind::Grey16, rows);
}

std::string EncodePng(uint32_t width, uint32_t height, PngKind kind, const std::vector<std::vector<uint8_t>>& rows) {
    const size_t rowBytes = static_cast<size_t>(width) * (kind == PngKind::Grey16 ? 2 : 3);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        throw Exception("A PNG picture cannot have " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels");
    if (rows.size() != height) throw Exception("The PNG picture lacks rows");
    std::vector<png_bytep> rowPointers(height);
    for (size_t y = 0; y < height; ++y) {
        // libpng gets bare pointers and cannot see a vector's length, so a short row would be read
        // past its end.
        if (rows[y].size() != rowBytes) throw Exception("A row of the PNG picture has the wrong length");
        rowPointers[y] = const_cast<png_bytep>(rows[y].data());
    }

    // On the heap, so that it stays valid across the error jump.
    auto writing = std::make_unique<PngWriting>();
    // This pointer is not changed after setjmp, so it still has a defined value when the error
    // branch uses it.
    PngWriting* w = writing.get();
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w, OnPngError, OnPngWarning);
    if (!w->png) throw Exception("libpng could not start");
    w->info = png_create_info_struct(w->png);
    if (!w->info) {
        png_destroy_write_struct(&w->png, nullptr);
        throw Exception("libpng could not start");
    }
    // Returns 0 at first and non-zero when OnPngError jumps back. The jump skips destructors, so
    // no object that needs one may be created between here and the end of the libpng calls.
    if (setjmp(png_jmpbuf(w->png)) != 0) {
        png_destroy_write_struct(&w->png, &w->info);
        throw Exception("libpng: " + w->error);
    }
    png_set_write_fn(w->png, w, OnPngData, OnPngFlush);
    png_set_IHDR(w->png, w->info, width, height, kind == PngKind::Grey16 ? 16 : 8,
                 kind == PngKind::Grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(w->png, w->info, rowPointers.data());
    // Writes the whole file from the header and rows set above, so both must be set first. The
    // identity transform swaps no bytes, which is why 16-bit rows must already be big-endian.
    png_write_png(w->png, w->info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&w->png, &w->info);
    // The move is needed because bytes is a member, which a plain return would copy.
    return std::move(w->bytes);
}

std::string JsonText(const nlohmann::json& value) { return DumpJson(value, 2) + "\n"; }
