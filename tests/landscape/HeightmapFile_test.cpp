/*
 * Turns PNG pictures and raw samples, built in memory, into heights and compares them cell by
 * cell, or demands that they be refused with a message saying what is wrong. Decode and Refusal
 * work on bytes under the fixed name hill.png, and Refusal also insists that the message names
 * that file. The tests of ReadHeightmap write real files to a temporary folder, because there the
 * JSON beside a map supplies its size, range and random state. A range given in the options
 * outranks the JSON's, which outranks the format's own.
 */
#include "landscape/HeightmapFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "TestPictures.h"
#include "base/Exceptions.h"
#include "base/FileReading.h"

namespace {

using ::testing::HasSubstr;

// Writes the low byte first whatever the machine's own order: 1000, or 0x03E8, becomes E8 03.
std::string RawUInt16(const std::vector<uint16_t>& samples) {
    std::string bytes;
    for (uint16_t s : samples) {
        bytes.push_back(static_cast<char>(s & 0xFF));
        bytes.push_back(static_cast<char>(s >> 8));
    }
    return bytes;
}

// Takes the bits of each float and writes them lowest byte first, so 1.0f, or 0x3F800000, becomes
// 00 00 80 3F. No rounding takes place, which the bit-for-bit comparison of raw floats relies on.
std::string RawFloat32(const std::vector<float>& values) {
    std::string bytes;
    for (float v : values) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(bits >> 8 * k & 0xFF));
    }
    return bytes;
}

// The CRC of a PNG chunk (its type and data).
uint32_t Crc32(const std::string& bytes) {
    // Works bit by bit, lowest bit first, with the reflected polynomial; the register starts as
    // all ones and is inverted at the end, as PNG demands.
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps a byte 0x0A from being turned into a line ending of two bytes on Windows.
    // The stream is a temporary, so the file is flushed and closed before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The summary passed here takes the place of the JSON that ReadHeightmap looks for beside a file.
tHeightmap Decode(const std::string& bytes, const tHeightmapReadOptions& options = {},
                  const std::optional<tLandscapeSummary>& summary = std::nullopt) {
    return DecodeHeightmap(bytes, "hill.png", options, summary);
}

// The message of the error decoding bytes raises (an EInvalidData naming the file).
std::string Refusal(const std::string& bytes, const tHeightmapReadOptions& options = {},
                    const std::optional<tLandscapeSummary>& summary = std::nullopt) {
    // Only EInvalidData counts as a refusal; another exception leaves the function and fails the
    // test. If nothing is thrown, the empty string returned also fails the caller's search for a
    // message.
    try {
        Decode(bytes, options, summary);
    } catch (const EInvalidData& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"hill.png\""));
        return error.what();
    }
    ADD_FAILURE() << "the heightmap was accepted";
    return "";
}

// A 3 x 3 grey picture with 16-bit samples 0, 1000, 2000, ... row after row.
std::vector<uint16_t> Ramp16(int width, int height) {
    std::vector<uint16_t> samples;
    // Values stay exact up to 66 samples, the last being 65000; beyond that the cast wraps. The 5
    // x 5 picture below ends at 24000.
    for (int i = 0; i < width * height; ++i) samples.push_back(static_cast<uint16_t>(i * 1000));
    return samples;
}

// Each sample repeated into channels copies (grey as RGB), alpha 7 in a fourth or second channel.
std::vector<uint16_t> AsChannels(const std::vector<uint16_t>& grey, int channels) {
    std::vector<uint16_t> samples;
    for (uint16_t g : grey) {
        // One or two channels carry a single grey, three or four carry it as red, green and blue.
        // The alpha of 7 is almost transparent, so heights blended with it would come out visibly
        // wrong.
        const int colours = channels >= 3 ? 3 : 1;
        for (int c = 0; c < colours; ++c) samples.push_back(g);
        if (channels == 2 || channels == 4) samples.push_back(7);
    }
    return samples;
}

TEST(HeightmapFile, GreyPixelsOfEveryKindGiveTheSameHeights) {
    // Sample s of 16 bits is the height s - 32768 by default: the whole tile range, one map unit a step.
    const std::vector<uint16_t> grey = Ramp16(3, 3);
    TestSamples grey8{3, 3, 1, {}};
    // Sample 3000 becomes 3 * 20 = 60, so the 8-bit ramp runs 0, 20, ... 160.
    for (uint16_t g : grey) grey8.samples.push_back(static_cast<uint8_t>(g / 1000 * 20));
    TestSamples rgb8{3, 3, 3, {}};
    for (uint8_t g : grey8.samples) rgb8.samples.insert(rgb8.samples.end(), {g, g, g});
    TestSamples indices{3, 3, 1, {}};
    std::vector<uint8_t> palette;
    for (int i = 0; i < 9; ++i) {
        // Indices and palette both run backwards, which cancels out: pixel 2 has index 6, and
        // entry 6 is the grey (8 - 6) * 20 = 40, the same as in the 8-bit grey picture. Heights
        // taken from the index instead of the colour would not match.
        indices.samples.push_back(static_cast<uint8_t>(8 - i));
        const auto g = static_cast<uint8_t>((8 - i) * 20);
        palette.insert(palette.end(), {g, g, g});
    }
    struct Case {
        const char* name;
        std::string png;
        tHeightmapFormat format;
        float step;  // map units per 1000 of the 16-bit samples
    };
    // An 8-bit grey is stretched over the same 0 .. 65535 span, 257 per step, so 20 greys are 5140
    // map units.
    const float step8 = 20 * 65535.0f / 255;
    const Case cases[] = {
        {"grey 16", EncodeTestPNG16(3, 3, 1, grey), tHeightmapFormat::Png16, 1000},
        {"grey 16 interlaced", EncodeTestPNG16(3, 3, 1, grey, true), tHeightmapFormat::Png16, 1000},
        {"grey and alpha 16", EncodeTestPNG16(3, 3, 2, AsChannels(grey, 2)), tHeightmapFormat::Png16, 1000},
        {"RGB 16", EncodeTestPNG16(3, 3, 3, AsChannels(grey, 3)), tHeightmapFormat::Png16, 1000},
        {"RGBA 16", EncodeTestPNG16(3, 3, 4, AsChannels(grey, 4)), tHeightmapFormat::Png16, 1000},
        {"grey 8", EncodeTestPNG(grey8), tHeightmapFormat::Png8, step8},
        {"RGB 8", EncodeTestPNG(rgb8), tHeightmapFormat::Png8, step8},
        {"palette of greys", EncodeTestPalettePNG(indices, palette, {}), tHeightmapFormat::Png8, step8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tHeightmap map = Decode(c.png);
        EXPECT_EQ(map.Format, c.format);
        ASSERT_EQ(map.Side, 3);
        ASSERT_EQ(map.Heights.size(), 9u);
        // Cell (2, 1) is sample 5: -32768 + 5 * 1000 = -27768 for the 16-bit pictures and -32768 +
        // 5 * 5140 = -7068 for the 8-bit ones.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_NEAR(map.At(x, y), -32768 + (y * 3 + x) * c.step, 0.01f);
    }
}

TEST(HeightmapFile, IntegerSamplesMapOntoTheRangeGiven) {
    const std::string png = EncodeTestPNG16(3, 3, 1, {0, 65535, 32768, 1, 2, 3, 4, 5, 6});
    // Sample 0 lands exactly on Low and 65535 exactly on High. The divisor is 65535, so 32768
    // gives about 0.0015 rather than 0.
    const tHeightmap map = Decode(png, {std::nullopt, tHeightRange{-100, 100}});
    EXPECT_EQ(map.At(0, 0), -100);
    EXPECT_EQ(map.At(1, 0), 100);
    EXPECT_NEAR(map.At(2, 0), 200.0 * 32768 / 65535 - 100, 1e-4);
    EXPECT_EQ(map.Range.Low, -100);
    EXPECT_EQ(map.Range.High, 100);
}

TEST(HeightmapFile, ColouredPixelsAreRefusedNamingThePixel) {
    std::vector<uint16_t> samples = AsChannels(Ramp16(3, 3), 3);
    // Index (1 * 3 + 2) * 3 + 1 = 16. The green becomes 5001 beside a red and blue of 5000: a
    // difference of one step is enough to be refused.
    samples[(1 * 3 + 2) * 3 + 1] += 1;  // green of pixel (2, 1)
    EXPECT_THAT(Refusal(EncodeTestPNG16(3, 3, 3, samples)), HasSubstr("pixel (2, 1)"));
    // The second palette entry is a red, and the picture uses it; here the message speaks of a
    // colour picture.
    TestSamples indices{2, 1, 1, {0, 1}};
    EXPECT_THAT(Refusal(EncodeTestPalettePNG(indices, {9, 9, 9, 200, 0, 0}, {})), HasSubstr("colour picture"));
}

TEST(HeightmapFile, SidesThatAreNotTwoToAPowerPlusOneAreExtendedByTheirEdges) {
    const struct {
        int samples, side;
    } sides[] = {{1, 3}, {2, 3}, {3, 3}, {4, 5}, {129, 129}, {130, 257}, {300, 513}, {4097, 4097}, {4098, 0}};
    // The side is the smallest 2^k + 1 that holds the samples, but at least 3: 130 goes to 257,
    // and even 2 goes to 3. Past 4097 there is no side, which is reported as 0.
    for (const auto& s : sides) EXPECT_EQ(HeightmapSideFor(s.samples), s.side) << s.samples;

    // 6 x 3 samples: columns 6 to 8 repeat column 5, rows 3 to 8 repeat row 2.
    std::vector<uint16_t> samples;
    // Ten per column and one per row make every sample distinct, so a swapped axis or a wrong edge
    // shows. The far corner (8, 8) repeats sample (5, 2): 7232 + 50 + 2 = 7284.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) samples.push_back(static_cast<uint16_t>(40000 + 10 * x + y));
    const tHeightmap map = Decode(EncodeTestPNG16(6, 3, 1, samples));
    EXPECT_EQ(map.Width, 6);
    EXPECT_EQ(map.Height, 3);
    ASSERT_EQ(map.Side, 9);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(map.At(x, y), 40000 - 32768 + 10 * std::min(x, 5) + std::min(y, 2)) << x << ", " << y;
}

TEST(HeightmapFile, MapsPastTheLargestSideAreRefusedFromTheirHeader) {
    // Rows are never read: the picture holds none.
    std::string wide = EncodeTestPNG16(4098, 1, 1, std::vector<uint16_t>(4098));
    EXPECT_THAT(Refusal(wide), HasSubstr("4098 x 1 samples, more than the largest heightmap, 4097 x 4097"));
    // A small file whose header claims a million rows.
    std::string tall = EncodeTestPNG16(2, 2, 1, {1, 2, 3, 4});
    // The height sits at bytes 20 to 23 of a PNG, highest byte first, and 0x000F4240 is 1000000.
    // The explicit length 4 is needed because the literal starts with a zero byte.
    tall.replace(20, 4, std::string("\x00\x0f\x42\x40", 4));
    // The header chunk's CRC covers its type and 13 data bytes, 17 from offset 12, and is stored
    // at offset 29, highest byte first. It is renewed so that the claimed size is what gets
    // refused, not a damaged chunk.
    const uint32_t crc = Crc32(tall.substr(12, 17));
    for (int k = 0; k < 4; ++k) tall[29 + k] = static_cast<char>(crc >> (24 - 8 * k) & 0xFF);
    EXPECT_THAT(Refusal(tall), HasSubstr("2 x 1000000 samples, more than the largest heightmap"));
    // The two samples do not fit 5000 x 3 either, but the size limit is the error reported.
    EXPECT_THAT(Refusal(RawUInt16({1, 2}), {tHeightmapSize{5000, 3}, std::nullopt}),
                HasSubstr("5000 x 3 samples, more than the largest heightmap, 4097 x 4097"));
}

TEST(HeightmapFile, DamagedAndForeignFilesAreRefusedWithWhatIsWrong) {
    const std::string png = EncodeTestPNG16(5, 5, 1, Ramp16(5, 5));
    // Half the bytes leave the start of the picture intact, so the failure has to be noticed while
    // the rest is read.
    EXPECT_THAT(Refusal(png.substr(0, png.size() / 2)), HasSubstr("Cannot read the heightmap \"hill.png\""));
    EXPECT_THAT(Refusal(EncodeTestJPEG(TestPattern(4, 4, 3))), HasSubstr("it is a JPEG picture"));
    EXPECT_THAT(Refusal(std::string(18, 'x')), HasSubstr("its size is not given: a raw file needs --heightmap-size"));
    // The size a square raw file would fit is named.
    EXPECT_THAT(Refusal(RawUInt16(std::vector<uint16_t>(9))), HasSubstr("--heightmap-size 3"));
    // 100 bytes could be 50 samples of 16 bits, which is no square, or 25 floats, which is 5 x 5;
    // so only the float size is suggested.
    EXPECT_THAT(Refusal(RawFloat32(std::vector<float>(25))), HasSubstr("5 x 5 floats: --heightmap-size 5"));
    EXPECT_THAT(Refusal(std::string(19, 'x'), {tHeightmapSize{3, 3}, std::nullopt}),
                HasSubstr("it holds 19 bytes, but a map of 3 x 3 samples takes 18 (16-bit) or 36 (32-bit float)"));
    // MapSize counts cells, so 4 means 5 x 5 samples, 50 or 100 bytes; the 18 bytes here fit
    // neither.
    EXPECT_THAT(Refusal(std::string(18, 'x'), {}, tLandscapeSummary{4, 0, 1, std::nullopt}),
                HasSubstr("5 x 5 samples (the size the JSON beside it gives)"));
}

TEST(HeightmapFile, RawSamplesFollowTheirLayouts) {
    // 16-bit: rows of pixels, sample (x, y) at y * width + x.
    const tHeightmap u16 = Decode(RawUInt16({0, 1, 2, 3, 4, 65535}), {tHeightmapSize{3, 2}, std::nullopt});
    EXPECT_EQ(u16.Format, tHeightmapFormat::RawUInt16);
    EXPECT_EQ(u16.At(2, 0), -32768 + 2);
    EXPECT_EQ(u16.At(0, 1), -32768 + 3);
    EXPECT_EQ(u16.At(2, 1), 32767);
    // 32-bit floats: veldt-landscape --raw's layout, [x][y] at x * height + y, bit for bit.
    const std::vector<float> values = {0.1f, -2.5f, 3e-7f, 7.25f, 100.03f, -32768.0f};
    const tHeightmap f32 = Decode(RawFloat32(values), {tHeightmapSize{2, 3}, std::nullopt});
    EXPECT_EQ(f32.Format, tHeightmapFormat::RawFloat32);
    ASSERT_EQ(f32.Side, 3);
    // Bits are compared, because float samples without a range must not pass through any
    // arithmetic that could change a last digit.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::bit_cast<uint32_t>(f32.At(x, y)), std::bit_cast<uint32_t>(values[x * 3 + y]));
    EXPECT_EQ(f32.At(2, 1), values[1 * 3 + 1]);  // the last column repeated
    // Without a given range, Range reports the lowest and highest sample found; -32768 itself is
    // still inside the tile range.
    EXPECT_EQ(f32.Range.Low, -32768.0f);
    EXPECT_EQ(f32.Range.High, 100.03f);
}

TEST(HeightmapFile, FloatSamplesAreCheckedAndScaledOnlyWhenARangeIsGiven) {
    const tHeightmapReadOptions square{tHeightmapSize{3, 3}, std::nullopt};
    std::vector<float> values(9, 1.0f);
    // Index 4 of a 3 x 3 map is 1 * 3 + 1, the cell [1][1] that the message has to name.
    values[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THAT(Refusal(RawFloat32(values), square), HasSubstr("at [1][1]: every height must be a finite number"));
    values[4] = 40000;
    EXPECT_THAT(Refusal(RawFloat32(values), square), HasSubstr("beyond the 16-bit tile range"));
    // With a range, the file's lowest .. highest is mapped onto it.
    values[0] = -40000;
    // Values beyond the tile range are accepted here, since only the mapped heights must fit. The
    // file spans -40000 .. 40000, so a sample of 1 becomes -10 + 20 * 40001 / 80000, about
    // 0.00025.
    const tHeightmap scaled = Decode(RawFloat32(values), {tHeightmapSize{3, 3}, tHeightRange{-10, 10}});
    EXPECT_EQ(scaled.At(0, 0), -10);
    EXPECT_EQ(scaled.At(1, 1), 10);
    EXPECT_NEAR(scaled.At(2, 2), -10 + 20 * 40001.0 / 80000, 1e-4);
}

TEST(HeightmapFile, HeightRangesOutsideTheTilesAreRefused) {
    // An empty range, a reversed one, one below the tiles and an infinite one. Each must be
    // refused by the check itself and also when it arrives through the options.
    for (const tHeightRange range : {tHeightRange{5, 5}, tHeightRange{6, 5}, tHeightRange{-40000, 0},
                                     tHeightRange{0, std::numeric_limits<float>::infinity()}}) {
        EXPECT_THROW(CheckHeightRange(range), Exception) << range.Low << " " << range.High;
        EXPECT_THROW(Decode(EncodeTestPNG16(1, 1, 1, {1}), {std::nullopt, range}), Exception);
    }
    // Both limits belong to the allowed range.
    EXPECT_NO_THROW(CheckHeightRange({-32768, 32767}));
}

TEST(HeightmapFile, TheSummaryBesideGivesARawFileItsSizeAndAPictureItsRange) {
    TempDirectory folder;
    // Nine floats are 36 bytes, which fits the 3 x 3 samples that MapSize 2 stands for in the
    // JSON.
    WriteFile(folder / "map.raw", RawFloat32({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    WriteFile(folder / "map.json",
              R"({"MapSize": 2, "MinHeight": -500, "MaxHeight": 1500, "Seed": 0, "LandCoverRandomState": 4000000000})");
    const tHeightmap raw = ReadHeightmap(folder / "map.raw", {});
    EXPECT_EQ(raw.Side, 3);
    EXPECT_EQ(raw.At(1, 2), 6);  // floats stand as they are
    // The state lies above the largest signed 32-bit number, so it has to be read as unsigned.
    EXPECT_EQ(raw.LandCoverRandomState, 4000000000u);

    WriteFile(folder / "map.png", EncodeTestPNG16(3, 3, 1, {0, 65535, 0, 0, 0, 0, 0, 0, 0}));
    const tHeightmap png = ReadHeightmap(folder / "map.png", {});
    // For a picture the JSON's MinHeight and MaxHeight become the heights of samples 0 and 65535.
    EXPECT_EQ(png.At(0, 0), -500);
    EXPECT_EQ(png.At(1, 0), 1500);
    EXPECT_EQ(ReadHeightmap(folder / "map.png", {std::nullopt, tHeightRange{0, 10}}).At(1, 0), 10);

    // A summary of another map, or another file's JSON, leaves the format's own range.
    WriteFile(folder / "map.json",
              R"({"MapSize": 4, "MinHeight": -500, "MaxHeight": 1500, "LandCoverRandomState": 9})");
    // MapSize 4 would mean 5 x 5 samples, but the picture has 3 x 3. The summary is then dropped
    // as a whole, its random state included, and 65535 is 32767 again.
    EXPECT_EQ(ReadHeightmap(folder / "map.png", {}).At(1, 0), 32767);
    EXPECT_FALSE(ReadHeightmap(folder / "map.png", {}).LandCoverRandomState);
    WriteFile(folder / "map.json", R"({"name": "hill"})");
    EXPECT_EQ(ReadHeightmap(folder / "map.png", {}).At(1, 0), 32767);
    try {
        ReadHeightmap(folder / "map.raw", {});
        ADD_FAILURE() << "a raw file without its size was read";
    } catch (const EInvalidData& error) {
        EXPECT_THAT(error.what(), HasSubstr((folder / "map.raw").string()));
        // The 36 bytes are 9 floats, or 18 samples of 16 bits, which is no square; hence the
        // suggestion of 3.
        EXPECT_THAT(error.what(), HasSubstr("--heightmap-size 3"));
    }
}

TEST(HeightmapFile, FilesThatCannotBeReadAreNamed) {
    TempDirectory folder;
    EXPECT_THROW(ReadHeightmap(folder / "missing.png", {}), EFileReadError);
    // A folder exists but cannot be read as a file, and raises the same error as a missing one.
    EXPECT_THROW(ReadHeightmap(folder.path(), {}), EFileReadError);
}

TEST(LandscapeSummary, OnlyVeldtLandscapesSummariesAreTaken) {
    EXPECT_TRUE(ParseLandscapeSummary(R"({"MapSize": 128, "MinHeight": -1.5, "MaxHeight": 7})"));
    EXPECT_FALSE(ParseLandscapeSummary(R"({"MapSize": 8, "MinHeight": 0, "MaxHeight": 7})")->LandCoverRandomState);
    // A bad state costs only the state: the summary is still returned, or it could not be
    // dereferenced here. 4294967296 is 2^32, one more than 32 bits hold.
    for (const char* state : {"-1", "4294967296", "1.5", "\"7\""})
        EXPECT_FALSE(ParseLandscapeSummary(std::string(R"({"MapSize": 8, "MinHeight": 0, "MaxHeight": 7, )") +
                                           R"("LandCoverRandomState": )" + state + "}")
                         ->LandCoverRandomState)
            << state;
    // Text that is no JSON object, a MapSize that is fractional or zero, a limit that is not a
    // number and a missing limit each reject the whole summary.
    for (const char* text :
         {"", "[1]", "{", R"({"MapSize": 1.5, "MinHeight": 0, "MaxHeight": 1})",
          R"({"MapSize": 0, "MinHeight": 0, "MaxHeight": 1})",
          R"({"MapSize": 128, "MinHeight": "low", "MaxHeight": 1})", R"({"MapSize": 128, "MaxHeight": 1})"})
        EXPECT_FALSE(ParseLandscapeSummary(text)) << text;
    // The extension is replaced, and a name without one gets .json added.
    EXPECT_EQ(SummaryPathBeside("/a/b/map.raw"), std::filesystem::path("/a/b/map.json"));
    EXPECT_EQ(SummaryPathBeside("map"), std::filesystem::path("map.json"));
}

}  // namespace
