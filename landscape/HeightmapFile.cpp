// Reading heightmaps: the bytes are checked and turned into samples (PNG
// through libpng, raw files by their size), the samples into heights, and the
// heights extended to a square of side 2^n + 1.

#include "landscape/HeightmapFile.h"

#include <png.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "base/Exceptions.h"
#include "base/FileReading.h"
#include "scene/PNGMemorySource.h"
#include "scene/Picture.h"

namespace {

// The largest summary JSON read; veldt-landscape writes about 2 kB.
constexpr std::uintmax_t kMaxSummaryFileSize = 1 << 20;

std::string Quoted(const std::string& name) { return "\"" + SingleLine(name) + "\""; }

// Does not return, so callers go on after a failed check without a return of their own. The
// source's name goes into the message, and reason completes the sentence.
[[noreturn]] void Refuse(const std::string& sourceName, const std::string& reason) {
    throw EInvalidData("Cannot read the heightmap " + Quoted(sourceName) + ": " + reason);
}

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Runs on a raw file's sides before they are multiplied or narrowed to int, which is why it takes
// long long. A side of zero or less is refused as well as one that is too large.
void CheckMapSize(const std::string& sourceName, long long width, long long height) {
    if (width < 1 || height < 1) Refuse(sourceName, "it holds no samples (" + SizeText(width, height) + ")");
    if (width > kMaxHeightmapSide || height > kMaxHeightmapSide)
        Refuse(sourceName, "it is " + SizeText(width, height) + " samples, more than the largest heightmap, " +
                               SizeText(kMaxHeightmapSide, kMaxHeightmapSide));
}

// Samples as read, before they become heights: rows of Width values, top row
// (y = 0) first, each at most MaxValue; or floats in the --raw layout.
struct Samples {
    int Width = 0;
    int Height = 0;
    std::vector<uint16_t> Integers;  // [y * Width + x]
    // The sample value that stands for the top of the height range: 255 or 65535. It stays 0 for
    // floats, which are not divided by it.
    uint16_t MaxValue = 0;
    std::vector<float> Floats;  // [x * Height + y]
    // Tells which of the two vectors is filled: Floats for RawFloat32, Integers for the other
    // formats.
    tHeightmapFormat Format = tHeightmapFormat::Png16;
};

// ---- PNG ----

// Takes the grey value of each pixel of a decoded row into samples; false
// (with the pixel in message) at the first pixel whose channels differ.
bool TakeGreyRow(const uint8_t* row, int width, int channels, int bytesPerSample, int y, std::vector<uint16_t>* samples,
                 char* message, std::size_t messageSize) {
    // PNG stores 16-bit samples with the high byte first: the bytes 0x12 0x34 give 0x1234, or
    // 4660.
    auto sample = [&](int x, int c) -> unsigned {
        const uint8_t* p = row + (static_cast<std::size_t>(x) * channels + c) * bytesPerSample;
        return bytesPerSample == 2 ? (unsigned{p[0]} << 8 | p[1]) : p[0];
    };
    for (int x = 0; x < width; ++x) {
        const unsigned grey = sample(x, 0);
        // One or two channels are grey, or grey with alpha, and have nothing to compare. With
        // three or four, red, green and blue must agree exactly; alpha is ignored in both cases.
        if (channels >= 3 && (sample(x, 1) != grey || sample(x, 2) != grey)) {
            std::snprintf(message, messageSize,
                          "it is a colour picture (pixel (%d, %d) has red %u, green %u, blue %u): a heightmap's "
                          "pixels must be grey",
                          x, y, grey, sample(x, 1), sample(x, 2));
            return false;
        }
        samples->push_back(static_cast<uint16_t>(grey));
    }
    return true;
}

// Decodes into samples; on failure returns false with the reason in message.
// Only plain C data lives in this frame, so the jump back skips no destructor.
bool DecodePngSamples(PNGSource* source, Samples* samples, std::vector<uint8_t>* rows, char* message,
                      std::size_t messageSize) {
    // The source is also the error pointer: its message field holds the reason that is reported
    // after a jump back.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, PNGErrorExit, PNGIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::snprintf(message, messageSize, "not enough memory to start reading");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Errors raised by libpng from here on come back to this point with a nonzero result. png and
    // info are not changed after setjmp, so they still hold valid values for the clean-up; the
    // locals declared further down are not used here.
    if (setjmp(png_jmpbuf(png))) {
        std::snprintf(message, messageSize, "%s", source->message);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, PNGReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The header alone decides this, before any row buffer is sized from width and height.
    if (width > static_cast<png_uint_32>(kMaxHeightmapSide) || height > static_cast<png_uint_32>(kMaxHeightmapSide)) {
        std::snprintf(message, messageSize, "it is %u x %u samples, more than the largest heightmap, %d x %d",
                      static_cast<unsigned>(width), static_cast<unsigned>(height), kMaxHeightmapSide,
                      kMaxHeightmapSide);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Palettes become their colours (checked for grey like RGB), grey below 8
    // bits becomes 8 bits; the samples keep their own values otherwise (no
    // gamma, no transparency added).
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Expanding also scales: a 4-bit value of 7 becomes 119, so that 255 is the highest sample
    // whatever the depth was.
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Has to be asked for before png_read_update_info. The result is 7 for an interlaced picture
    // and 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    // Applies the conversions chosen above, so the channels, bit depth and row size read next
    // describe the rows as they will be delivered, not as the file stores them.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int bytesPerSample = bitDepth / 8;
    // TakeGreyRow computes its offsets from these numbers. Requiring the row size to match them
    // exactly keeps its reads, and the rows libpng writes, within the buffer.
    if (channels < 1 || channels > 4 || (bitDepth != 8 && bitDepth != 16) ||
        png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * channels * bytesPerSample) {
        std::snprintf(message, messageSize, "unsupported pixel layout (%d channels of %d bits)", channels, bitDepth);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    samples->Width = static_cast<int>(width);
    samples->Height = static_cast<int>(height);
    samples->Format = bitDepth == 16 ? tHeightmapFormat::Png16 : tHeightmapFormat::Png8;
    samples->MaxValue = bitDepth == 16 ? 65535 : 255;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * bytesPerSample;
    // Growing rows or samples can throw. The exception is caught in this frame because the libpng
    // structures have no destructor and must be released by hand.
    try {
        // An interlaced picture fills every row in each pass: it needs them
        // all from the start. Otherwise one row at a time, so that memory
        // follows the rows the file holds.
        rows->resize(rowBytes * (passes > 1 ? height : 1));
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                // With a single pass all rows share one buffer and each overwrites the last, so
                // the grey values have to be taken straight after the read. With several passes
                // each row keeps its place, because a later pass adds pixels to what earlier ones
                // left.
                uint8_t* row = rows->data() + (passes > 1 ? rowBytes * y : 0);
                png_read_row(png, row, nullptr);
                if (passes == 1 && !TakeGreyRow(row, samples->Width, channels, bytesPerSample, static_cast<int>(y),
                                                &samples->Integers, message, messageSize)) {
                    png_destroy_read_struct(&png, &info, nullptr);
                    return false;
                }
            }
        }
        // Only after the last pass are the rows complete; checking them for grey any earlier would
        // compare pixels not yet filled in.
        if (passes > 1) {
            for (png_uint_32 y = 0; y < height; ++y) {
                if (!TakeGreyRow(rows->data() + rowBytes * y, samples->Width, channels, bytesPerSample,
                                 static_cast<int>(y), &samples->Integers, message, messageSize)) {
                    png_destroy_read_struct(&png, &info, nullptr);
                    return false;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        std::snprintf(message, messageSize, "not enough memory for %u x %u samples", static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Reads on to the end of the picture. An error raised here still jumps back and refuses the
    // file, although its samples have all been taken.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Owns the objects that have destructors, so they sit outside the frame libpng jumps back into and
// are released normally when Refuse throws. The source points into bytes without copying them.
Samples ReadPngSamples(const std::string& bytes, const std::string& sourceName) {
    PNGSource source{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, ""};
    Samples samples;
    std::vector<uint8_t> rows;
    // Longer than the source's own message, to leave room for the texts the decoder writes itself;
    // snprintf cuts off what does not fit.
    char message[sizeof source.message + 160];
    if (!DecodePngSamples(&source, &samples, &rows, message, sizeof message)) Refuse(sourceName, message);
    CheckMapSize(sourceName, samples.Width, samples.Height);
    return samples;
}

// ---- Raw samples ----

std::string RawSizeHelp(std::size_t bytes) {
    // A square of 16-bit samples and one of floats cannot both fit a size
    // (2 s^2 = 4 t^2 has no whole solution), so the hint is never ambiguous.
    for (int bytesPerSample : {2, 4}) {
        // For 4356 bytes the first try gives 2178 samples, which is no square (47 x 47 is 2209);
        // the second gives 1089 floats, which is 33 x 33.
        if (bytes == 0 || bytes % bytesPerSample != 0) continue;
        const auto count = static_cast<long long>(bytes / bytesPerSample);
        const auto side = static_cast<long long>(std::llround(std::sqrt(static_cast<double>(count))));
        // The root is rounded to the nearest whole number, so squaring it again in integers is
        // what proves the fit.
        if (side * side == count)
            return " (it would hold " + SizeText(side, side) + (bytesPerSample == 2 ? " 16-bit samples" : " floats") +
                   ": --heightmap-size " + std::to_string(side) + ")";
    }
    // Empty text when no square fits, so the caller can append the result unconditionally.
    return "";
}

// The samples of a raw file whose size fits width x height 16-bit samples or floats.
Samples ReadRawSamples(const std::string& bytes, const tHeightmapSize& size) {
    // The caller has already checked that bytes holds exactly 2 or 4 bytes per sample. Anything
    // that is not the 16-bit size is therefore read as floats.
    const std::size_t count = static_cast<std::size_t>(size.Width) * size.Height;
    Samples samples;
    samples.Width = size.Width;
    samples.Height = size.Height;
    if (bytes.size() == count * 2) {
        samples.Format = tHeightmapFormat::RawUInt16;
        samples.MaxValue = 65535;
        samples.Integers.resize(count);
        // Low byte first, whatever the machine's own order: 0x34 0x12 gives 4660, the reverse of
        // PNG. The file's order is kept, so 16-bit files count as row after row.
        for (std::size_t i = 0; i < count; ++i)
            samples.Integers[i] =
                static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    } else {
        samples.Format = tHeightmapFormat::RawFloat32;
        samples.Floats.resize(count);
        // Also low byte first: 00 00 80 3F gives the bits 0x3F800000, which is 1.0. The file's
        // order is kept here too, but for floats it means column after column, as Samples
        // describes. Values that are not finite pass through and are refused in HeightsOf.
        for (std::size_t i = 0; i < count; ++i) {
            uint32_t bits = 0;
            for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + k])) << 8 * k;
            samples.Floats[i] = std::bit_cast<float>(bits);
        }
    }
    return samples;
}

// ---- Samples to heights ----

bool IsPng(const std::string& bytes) {
    // The length test comes first so that the comparison does not read past a shorter file.
    // png_sig_cmp gives 0 on a match.
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

// The heights of the samples, [x][y] at x * Height + y, and the range they span.
std::vector<float> HeightsOf(const Samples& samples, const std::string& sourceName,
                             const std::optional<tHeightRange>& given, tHeightRange& range) {
    // range works in both directions: integer samples are scaled into the range the caller put
    // there, while for float samples it is overwritten with the range the heights really span.
    const std::size_t count = static_cast<std::size_t>(samples.Width) * samples.Height;
    std::vector<float> heights(count);
    if (samples.Format != tHeightmapFormat::RawFloat32) {
        // Zero maps to Low and MaxValue to High, whether or not the file contains those samples.
        // In the range -100 .. 300 a 16-bit sample of 13107 is a fifth of the way up and becomes
        // -20. The loop also turns the rows of Integers into the column order of the heights.
        const double low = range.Low, span = static_cast<double>(range.High) - range.Low;
        for (int y = 0; y < samples.Height; ++y)
            for (int x = 0; x < samples.Width; ++x) {
                const double s = samples.Integers[static_cast<std::size_t>(y) * samples.Width + x];
                heights[static_cast<std::size_t>(x) * samples.Height + y] =
                    static_cast<float>(low + s / samples.MaxValue * span);
            }
        return heights;
    }
    float lowest = 0, highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float h = samples.Floats[i];
        // Tested before the minimum and maximum are updated, since a NaN would make those
        // comparisons meaningless. In this layout i / Height is x and i % Height is y.
        if (!std::isfinite(h)) {
            std::ostringstream reason;
            reason << "it holds " << h << " at [" << i / samples.Height << "][" << i % samples.Height
                   << "]: every height must be a finite number";
            Refuse(sourceName, reason.str());
        }
        // The first sample sets both ends; starting from 0 would stretch the range of a map that
        // lies wholly above or below zero.
        lowest = i == 0 ? h : std::min(lowest, h);
        highest = i == 0 ? h : std::max(highest, h);
    }
    // A range equal to the file's own needs no scaling, so the heights are returned exactly as
    // stored, without rounding from a trip through the formula below.
    if (!given || (given->Low == lowest && given->High == highest)) {
        for (std::size_t i = 0; i < count; ++i) {
            const float h = samples.Floats[i];
            // The rounded height is what has to fit, so one slightly past a limit that rounds back
            // onto it is accepted.
            if (!(std::nearbyint(h) >= kLowestTileHeight && std::nearbyint(h) <= kHighestTileHeight)) {
                std::ostringstream reason;
                reason << "it holds " << h << " map units at [" << i / samples.Height << "][" << i % samples.Height
                       << "], beyond the 16-bit tile range " << kLowestTileHeight << " .. " << kHighestTileHeight
                       << " (give --height-range to scale the heights into it)";
                Refuse(sourceName, reason.str());
            }
        }
        // Replaces whatever the summary suggested: unscaled floats carry their own range.
        range = {lowest, highest};
        return samples.Floats;
    }
    // The file's lowest .. highest onto the range given.
    const double span = static_cast<double>(highest) - lowest;
    // A file spanning 0 .. 50 scaled onto 100 .. 300 turns 25 into 200. A flat file has no span to
    // divide by, so all its heights become Low.
    for (std::size_t i = 0; i < count; ++i) {
        const double t = span > 0 ? (static_cast<double>(samples.Floats[i]) - lowest) / span : 0.0;
        heights[i] = static_cast<float>(given->Low + t * (static_cast<double>(given->High) - given->Low));
    }
    range = *given;
    return heights;
}

// Heights of width x height ([x][y] at x * height + y) extended to a square
// of side by repeating the last column and row.
std::vector<float> Extended(const std::vector<float>& heights, int width, int height, int side) {
    // Needs side to be at least as large as width and height, and both of those to be at least 1.
    std::vector<float> field(static_cast<std::size_t>(side) * side);
    for (int x = 0; x < side; ++x) {
        // Past the last column, min keeps choosing that column again, so the corner beyond both
        // edges is filled with the last sample of the last column.
        const float* column = &heights[static_cast<std::size_t>(std::min(x, width - 1)) * height];
        float* out = &field[static_cast<std::size_t>(x) * side];
        std::copy(column, column + height, out);
        // With height 3 and side 5, two copies of the third value follow the three that were read.
        std::fill(out + height, out + side, column[height - 1]);
    }
    return field;
}

}  // namespace

const char* HeightmapFormatName(tHeightmapFormat format) {
    switch (format) {
        case tHeightmapFormat::Png8: return "8-bit PNG";
        case tHeightmapFormat::Png16: return "16-bit PNG";
        case tHeightmapFormat::RawUInt16: return "raw 16-bit";
        case tHeightmapFormat::RawFloat32: return "raw 32-bit float";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

// Steps through 3, 5, 9, 17 and so on, and returns the first side that holds the samples: 6 gives
// 9, while 1 and 2 give 3. Zero means that no such side within the limit is large enough.
int HeightmapSideFor(int samples) {
    for (int side = 3; side <= kMaxHeightmapSide; side = (side - 1) * 2 + 1)
        if (side >= samples) return side;
    return 0;
}

// Low must be strictly below High, so the span is positive for any range that passes. NaN and
// infinities are refused by name, before the comparisons are reached. Failure throws Exception,
// unlike Refuse, which throws EInvalidData for a file.
void CheckHeightRange(const tHeightRange& range) {
    if (!std::isfinite(range.Low) || !std::isfinite(range.High) || !(range.Low < range.High) ||
        range.Low < kLowestTileHeight || range.High > kHighestTileHeight) {
        std::ostringstream message;
        message << "--height-range needs LOW below HIGH, both within the 16-bit tile range " << kLowestTileHeight
                << " .. " << kHighestTileHeight << " map units, not " << range.Low << " " << range.High;
        throw Exception(message.str());
    }
}

// Gives nothing, instead of throwing, for text that is not a summary. With exceptions turned off,
// a failed parse yields a value that is not an object and falls out at the first test.
std::optional<tLandscapeSummary> ParseLandscapeSummary(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto mapSize = json.find("MapSize"), minHeight = json.find("MinHeight"), maxHeight = json.find("MaxHeight");
    if (mapSize == json.end() || minHeight == json.end() || maxHeight == json.end()) return std::nullopt;
    // The JSON type counts, not just the value: a MapSize written as 256.0 is a floating-point
    // number and is refused.
    if (!mapSize->is_number_integer() || !minHeight->is_number() || !maxHeight->is_number()) return std::nullopt;
    const auto size = mapSize->get<long long>();
    const double low = minHeight->get<double>(), high = maxHeight->get<double>();
    // The size is bounded while still a long long, before it is narrowed to int. A MinHeight that
    // is not below MaxHeight is let through; DecodeHeightmap then leaves that range unused.
    if (size < 1 || size > (1 << 20) || !std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    tLandscapeSummary summary{static_cast<int>(size), static_cast<float>(low), static_cast<float>(high), std::nullopt};
    const auto state = json.find("LandCoverRandomState");
    // This entry is optional: if it is negative, fractional or beyond 32 bits it is left out, and
    // the rest of the summary still counts.
    if (state != json.end() && state->is_number_unsigned() && state->get<uint64_t>() <= UINT32_MAX)
        summary.LandCoverRandomState = static_cast<uint32_t>(state->get<uint64_t>());
    return summary;
}

// map.png gives map.json, in the same folder. A file already ending in .json gives its own path,
// which ReadHeightmap has to rule out.
std::filesystem::path SummaryPathBeside(const std::filesystem::path& file) {
    std::filesystem::path summary = file;
    summary.replace_extension(".json");
    return summary;
}

// Works in three stages: the bytes become samples, the samples become heights in a range, and the
// heights are extended to a square. A PNG states its own size, so options.Size matters only for
// raw files.
tHeightmap DecodeHeightmap(const std::string& bytes, const std::string& sourceName,
                           const tHeightmapReadOptions& options, const std::optional<tLandscapeSummary>& summary) {
    if (options.Range) CheckHeightRange(*options.Range);
    Samples samples;
    if (IsPng(bytes)) {
        samples = ReadPngSamples(bytes, sourceName);
    } else {
        // A raw file has no signature: its size must fit the map's.
        std::optional<tHeightmapSize> size = options.Size;
        std::string sizeFrom = "";
        // A size given in the options wins over the summary's. MapSize is the side minus one, so
        // 256 stands for 257 x 257; the sum is done in long long and checked before it is
        // narrowed.
        if (!size && summary) {
            const long long side = summary->MapSize + 1LL;
            CheckMapSize(sourceName, side, side);
            size = tHeightmapSize{static_cast<int>(side), static_cast<int>(side)};
            sizeFrom = " (the size the JSON beside it gives)";
        }
        if (size) CheckMapSize(sourceName, size->Width, size->Height);
        // Zero stands for an unknown size and is not compared with the file's length in that case.
        const std::size_t count = size ? static_cast<std::size_t>(size->Width) * size->Height : 0;
        // The length is judged first, and only a file that does not fit is examined for being
        // another kind of picture. That gives a JPEG or BMP a message about its format and not a
        // puzzling one about its byte count.
        if (!size || (bytes.size() != count * 2 && bytes.size() != count * 4)) {
            const TPictureFormat picture = DetectPictureFormat(bytes.data(), bytes.size());
            if (picture == TPictureFormat::JPEG || picture == TPictureFormat::BMP)
                Refuse(sourceName, std::string("it is a ") + PictureFormatName(picture) +
                                       " picture; heightmaps are read from grey PNG pictures (8 or 16 bits) and "
                                       "raw files");
        }
        if (!size)
            Refuse(sourceName,
                   "its size is not given: a raw file needs --heightmap-size, or the JSON "
                   "veldt-landscape --json wrote beside it" +
                       RawSizeHelp(bytes.size()));
        // A 257 x 257 map has 66049 samples, so it takes 132098 bytes as 16-bit samples or 264196
        // as floats; no other length is accepted.
        if (bytes.size() != count * 2 && bytes.size() != count * 4)
            Refuse(sourceName, "it holds " + std::to_string(bytes.size()) + " bytes, but a map of " +
                                   SizeText(size->Width, size->Height) + " samples" + sizeFrom + " takes " +
                                   std::to_string(count * 2) + " (16-bit) or " + std::to_string(count * 4) +
                                   " (32-bit float)");
        samples = ReadRawSamples(bytes, *size);
    }

    tHeightmap map;
    tHeightRange range;
    // The summary's range for integer samples of its map; float samples are heights already.
    const bool summaryFits = summary && summary->MapSize + 1LL == samples.Width && samples.Width == samples.Height;
    // A summary whose side differs from the samples', or any summary for a map that is not square,
    // is taken to describe something else and is ignored. The land-cover state needs only this
    // match, while the heights also need a real span.
    if (summaryFits && summary->MinHeight < summary->MaxHeight) range = {summary->MinHeight, summary->MaxHeight};
    if (summaryFits) map.LandCoverRandomState = summary->LandCoverRandomState;
    // Comes after the summary so that the range asked for overrides it. With neither, range keeps
    // the defaults of tHeightRange.
    if (options.Range) range = *options.Range;

    map.Format = samples.Format;
    // Width and Height keep the size of the samples read, while Side is that of the extended
    // square: 6 x 4 samples give Side 9.
    map.Width = samples.Width;
    map.Height = samples.Height;
    map.Side = HeightmapSideFor(std::max(samples.Width, samples.Height));
    std::vector<float> heights = HeightsOf(samples, sourceName, options.Range, range);
    // Stored only now because HeightsOf may have replaced range with the one found in a float
    // file.
    map.Range = range;
    map.Heights = map.Width == map.Side && map.Height == map.Side
                      ? std::move(heights)
                      : Extended(heights, samples.Width, samples.Height, map.Side);
    return map;
}

// Adds the file access around DecodeHeightmap. The range is checked here as well, so that a bad
// option is reported before anything is read from disk.
tHeightmap ReadHeightmap(const std::filesystem::path& file, const tHeightmapReadOptions& options) {
    if (options.Range) CheckHeightRange(*options.Range);
    const std::string bytes = ReadRegularFile(file, kMaxPictureFileSize);
    // The summary beside the file, when there is one that veldt-landscape wrote.
    std::optional<tLandscapeSummary> summary;
    const std::filesystem::path summaryPath = SummaryPathBeside(file);
    std::error_code error;
    // The path test keeps a heightmap named .json from being read as its own summary. With the
    // error code, a status that cannot be read counts as no file instead of throwing.
    if (summaryPath != file && std::filesystem::is_regular_file(summaryPath, error)) {
        try {
            // Text that is not a valid summary gives an empty result, with the same effect as
            // having no file there.
            summary = ParseLandscapeSummary(ReadRegularFile(summaryPath, kMaxSummaryFileSize));
        } catch (const EFileReadError&) {
            // An unreadable file beside is not a summary; the heightmap alone decides.
        }
    }
    return DecodeHeightmap(bytes, file.string(), options, summary);
}
