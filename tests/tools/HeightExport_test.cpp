/*
 * Exercises the height map exporters by sending a small numbered map through real files. The map
 * is encoded to bytes, written and committed to a temporary folder, then read back byte by byte,
 * through ReadRawHeights or as a PNG. Expected values come from that same map, whose elements all
 * differ, so a swap of x and y cannot pass unnoticed. Refusals are checked by looking for a
 * telling part of the exception's message.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "PngReading.h"
#include "TempDirectory.h"
#include "base/Exceptions.h"
#include "tools/landscape_tool/HeightExport.h"

namespace {

// A 3 x 3 map whose every element tells its own [x][y].
HeightRows NumberedMap() {
    // Element [2][1] becomes 2 * 10 + 1 - 0.25 = 20.75. Quarters are exact in a float, so the
    // tests can compare with EXPECT_EQ, and [0][0] = -0.25 brings in a negative value.
    HeightRows map(3, 0.0f);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) map[x][y] = static_cast<float>(x * 10 + y) - 0.25f;
    return map;
}

// Writes bytes to path as the tool writes its outputs.
void WriteOutput(const std::filesystem::path& path, const std::string& bytes) {
    // Nothing is caught here: an error from Write or Commit reaches the caller, which the
    // unreachable path test relies on.
    AtomicFileSet written;
    written.Write(path, bytes);
    written.Commit();
}

// Binary mode keeps the bytes untranslated on every platform. A file that cannot be opened gives
// an empty vector rather than an error, so callers must check the size before indexing.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks for part anywhere in the message, so the wording around it may change. Only Exception is
// caught; another type passes through and fails the test by itself.
void ExpectMessage(const std::function<void()>& action, const std::string& part) {
    try {
        action();
        FAIL() << "no exception, expected one saying: " << part;
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

}  // namespace

TEST(HeightExport, RawIsLittleEndianFloatsWithElementXYAtXTimesSidePlusY) {
    TempDirectory folder;
    const HeightRows map = NumberedMap();
    WriteOutput(folder / "map.raw", RawHeightBytes(map));
    const std::vector<uint8_t> bytes = ReadFile(folder / "map.raw");
    // This has to be fatal, because the loops below index up to byte 35.
    ASSERT_EQ(bytes.size(), 3u * 3u * 4u);
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            // Element [2][1] is number 2 * 3 + 1 = 7 and starts at byte 28.
            const size_t offset = (x * 3 + y) * 4;
            // The bytes are joined lowest first. The top one is widened to unsigned before its
            // shift, since a promoted int could be shifted into its sign bit.
            const uint32_t bits = bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                  static_cast<uint32_t>(bytes[offset + 3]) << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            EXPECT_EQ(value, map[x][y]) << "[" << x << "][" << y << "]";
        }
    }
}

TEST(HeightExport, RawReadsBackAndRefusesFilesOfAnotherSize) {
    TempDirectory folder;
    const HeightRows map = NumberedMap();
    WriteOutput(folder / "map.raw", RawHeightBytes(map));
    EXPECT_EQ(ReadRawHeights(folder / "map.raw", 3), map);
    // 3 * 3 floats of 4 bytes make 36, while a side of 2 needs 16. The next call tries a side that
    // is too large, so both surplus and shortage must be refused.
    ExpectMessage([&] { ReadRawHeights(folder / "map.raw", 2); }, "it holds 36 bytes, a map of 2 x 2 heights needs 16");
    ExpectMessage([&] { ReadRawHeights(folder / "map.raw", 4); }, "it holds 36 bytes");
    ExpectMessage([&] { ReadRawHeights(folder / "none.raw", 3); },
                  "Cannot read \"" + (folder / "none.raw").string() + "\"");
}

TEST(HeightExport, GreyLevelsMapTheRangeLinearlyAndClampOutside) {
    struct Case {
        float height, minHeight, maxHeight;
        uint16_t grey;
    };
    // The degenerate cases of the table, a range of no width, a reversed range and a height that
    // is not a number, are all expected to give grey 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-100, -100, 100, 0}, {100, -100, 100, 65535}, {0, -100, 100, 32768},    // 32767.5 rounds to even
        {-500, -100, 100, 0}, {500, -100, 100, 65535}, {-50, -100, 100, 16384},  // 16383.75
        {5, 5, 5, 0},         {1, 10, -10, 0},         {nan, 0, 1, 0},          {0.5f, 0, 1, 32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeightToGrey(c.height, c.minHeight, c.maxHeight), c.grey)
            << c.height << " in " << c.minHeight << " .. " << c.maxHeight;
}

TEST(HeightExport, PngIsSixteenBitGreyWithColumnXOfRowYShowingElementXY) {
    TempDirectory folder;
    const HeightRows map = NumberedMap();
    // These are the smallest and largest elements, -0.25 and 21.75, so the picture must use both
    // ends of the grey scale.
    const float minHeight = map[0][0];
    const float maxHeight = map[2][2];
    WriteOutput(folder / "map.png", PngHeightBytes(map, minHeight, maxHeight));
    const TestPngPicture picture = ReadTestPng(folder / "map.png");
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 3u);
    EXPECT_EQ(picture.bitDepth, 16);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_GRAY);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture.Grey16(x, y), HeightToGrey(map[x][y], minHeight, maxHeight)) << x << "," << y;
    EXPECT_EQ(picture.Grey16(0, 0), 0);
    EXPECT_EQ(picture.Grey16(2, 2), 65535);
    EXPECT_GT(picture.Grey16(2, 0), picture.Grey16(0, 2));  // [2][0] = 19.75 lies above [0][2] = 1.75
}

TEST(HeightExport, OutputPathsAreCheckedAndWriteErrorsNameThePath) {
    TempDirectory folder;
    EXPECT_NO_THROW(CheckOutputPath(folder / "new.raw"));
    ExpectMessage([&] { CheckOutputPath(folder / "missing" / "new.raw"); }, "does not exist");
    ExpectMessage([&] { CheckOutputPath(folder.path()); }, "it is a folder");

    const HeightRows map = NumberedMap();
    // The parent folder is never created, so writing there has to fail whatever the bytes are.
    const std::filesystem::path unreachable = folder / "missing" / "map";
    const std::string cannot = "Cannot write \"" + unreachable.string() + "\"";
    ExpectMessage([&] { WriteOutput(unreachable, RawHeightBytes(map)); }, cannot);
    ExpectMessage([&] { WriteOutput(unreachable, JsonText(nlohmann::json::object())); }, cannot);
    // The encoder itself refuses a map without elements, before any path is involved.
    ExpectMessage([&] { RawHeightBytes(HeightRows()); }, "empty");
}

TEST(HeightExport, JsonSinglesAreTheShortestTextOfTheSingle) {
    // Widened directly to a double, 0.4f would print as 0.4000000059604645; the helper must pick
    // the short text that still reads back as the same single.
    EXPECT_EQ(nlohmann::json(JsonSingle(0.4f)).dump(), "0.4");
    EXPECT_EQ(nlohmann::json(JsonSingle(-15.0f)).dump(), "-15.0");
    EXPECT_EQ(static_cast<float>(JsonSingle(968.4403076171875f)), 968.4403076171875f);
}
