/*
 * Checks the PNG export of land cover textures and light maps by writing small pictures to a
 * temporary folder and reading them back. The bitmap must keep its pixel positions and channel
 * order in 8-bit colour, and the light map must land in 16-bit grey with column x taken from the
 * first index.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "PngReading.h"
#include "TempDirectory.h"
#include "base/Exceptions.h"
#include "base/FileWriting.h"
#include "tools/landscape_tool/LandCoverExport.h"

namespace {}  // namespace

TEST(LandCoverExport, TexturePixelXYIsBitmapPixelXYInRedGreenBlue) {
    TempDirectory folder;
    TBitmap24 bitmap(3, 2);
    // Red and green encode the position while blue stays at 200: pixel (2, 1) is 21, 102, 200.
    // Swapped axes or channels would therefore show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixels(x, y, RGBToColor(static_cast<uint8_t>(10 * x + y), static_cast<uint8_t>(100 + x), 200));
    AtomicFileSet written;
    written.Write(folder / "tile.png", EncodeBitmapPng(bitmap));
    written.Commit();
    const TestPngPicture picture = ReadTestPng(folder / "tile.png");
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 2u);
    EXPECT_EQ(picture.bitDepth, 8);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Three bytes per pixel and no alpha, so pixel x starts at byte 3 * x of its row.
            const uint8_t* p = &picture.rows[y][3 * x];
            EXPECT_EQ(RGBToColor(p[0], p[1], p[2]), bitmap.Pixels(x, y)) << x << "," << y;
        }
    }
}

TEST(LandCoverExport, LightMapIsSixteenBitGreyWithZeroToOneOntoTheFullRange) {
    TempDirectory folder;
    // [x][y]; values beyond 0 .. 1 are clamped.
    HeightRows light(2, 0.0f);
    // Element [0][0] keeps the fill value 0, which gives the black end of the scale.
    light[0][1] = 0.5f;
    light[1][0] = 1.0f;
    light[1][1] = 1.5f;
    AtomicFileSet written;
    written.Write(folder / "light.png", LightMapPngBytes(light));
    written.Commit();
    const TestPngPicture picture = ReadTestPng(folder / "light.png");
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.bitDepth, 16);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(picture.Grey16(0, 0), 0);
    EXPECT_EQ(picture.Grey16(0, 1), 32768);  // 0.5 * 65535 = 32767.5, rounded half to even
    EXPECT_EQ(picture.Grey16(1, 0), 65535);
    EXPECT_EQ(picture.Grey16(1, 1), 65535);

    // A map without elements has no picture to encode and must be refused.
    EXPECT_THROW(LightMapPngBytes(HeightRows{}), Exception);
}
