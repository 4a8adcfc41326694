#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "base/Exceptions.h"
#include "tools/landscape_tool/LandCoverExport.h"

namespace {

struct Picture {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<std::vector<uint8_t>> rows;
};

Picture ReadPng(const std::filesystem::path& path) {
    Picture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path.string());
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    picture.colourType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < picture.height; ++y) picture.rows.emplace_back(rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

}  // namespace

TEST(LandCoverExport, TexturePixelXYIsBitmapPixelXYInRedGreenBlue) {
    TempDirectory folder;
    TBitmap24 bitmap(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixels(x, y, RGBToColor(static_cast<uint8_t>(10 * x + y), static_cast<uint8_t>(100 + x), 200));
    WritePngBitmap(folder / "tile.png", bitmap);
    const Picture picture = ReadPng(folder / "tile.png");
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 2u);
    EXPECT_EQ(picture.bitDepth, 8);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = &picture.rows[y][3 * x];
            EXPECT_EQ(RGBToColor(p[0], p[1], p[2]), bitmap.Pixels(x, y)) << x << "," << y;
        }
    }
}

TEST(LandCoverExport, LightMapIsSixteenBitGreyWithZeroToOneOntoTheFullRange) {
    TempDirectory folder;
    // [x][y]; values beyond 0 .. 1 are clamped.
    const HeightRows light = {{0.0f, 0.5f}, {1.0f, 1.5f}};
    WritePngLightMap(folder / "light.png", light);
    const Picture picture = ReadPng(folder / "light.png");
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.bitDepth, 16);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_GRAY);
    auto grey = [&](int x, int y) { return picture.rows[y][2 * x] << 8 | picture.rows[y][2 * x + 1]; };
    EXPECT_EQ(grey(0, 0), 0);
    EXPECT_EQ(grey(0, 1), 32768);  // 0.5 * 65535 = 32767.5, rounded half to even
    EXPECT_EQ(grey(1, 0), 65535);
    EXPECT_EQ(grey(1, 1), 65535);

    EXPECT_THROW(WritePngLightMap(folder / "empty.png", HeightRows{}), Exception);
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
}
