/*
 * Checks the generated ground picture from the noise beneath it to the file on disk. The noise and
 * the colour sampler are tested for repeating with period one at chosen points, then one finished
 * image is examined for seams and overall colour. The remaining tests take the encoded data file,
 * the JPEG encoder's limits and the writing of files, including the errors each must raise. The
 * image tests share a single picture made once for their suite, so they must only read it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "TestJPEG.h"
#include "base/Exceptions.h"
#include "tools/assets/DataFile.h"
#include "tools/assets/GroundTexture.h"
#include "tools/assets/JpegWriter.h"
#include "tools/assets/PeriodicNoise.h"

namespace {

// Sum of the absolute channel differences, from 0 to 765: (10, 20, 30) against (13, 18, 30) gives
// 5. The bytes are promoted to int before subtracting, so a negative difference does not wrap.
double PixelDistance(const RgbImage& image, int x0, int y0, int x1, int y1) {
    const uint8_t* a = image.Pixel(x0, y0);
    const uint8_t* b = image.Pixel(x1, y1);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class GroundTextureImage : public testing::Test {
protected:
    static void SetUpTestSuite() { image_ = new RgbImage(MakeGroundTexture(kGroundTextureSize)); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }
    static RgbImage* image_;
};
RgbImage* GroundTextureImage::image_ = nullptr;

}  // namespace

TEST(PeriodicNoise, EveryLayerRepeatsWithPeriodOne) {
    const PeriodicNoise noise(1234);
    // Several points lie on or next to the edge of the unit square, where a wrapping error would
    // show first.
    const double points[][2] = {{0.0, 0.0}, {0.013, 0.77}, {0.5, 0.999}, {0.999, 0.001}, {0.31, 0.62}};
    for (const auto& p : points) {
        const double u = p[0];
        const double v = p[1];
        for (int cells : {1, 3, 7, 128}) {
            const double here = noise.Gradient(u, v, cells);
            // Moving by a whole period must give the same value up to rounding. The shifts go both
            // up and down, so coordinates above 1 and below 0 are covered too.
            EXPECT_NEAR(noise.Gradient(u + 1, v, cells), here, 1e-9) << u << "," << v << " cells " << cells;
            EXPECT_NEAR(noise.Gradient(u, v - 1, cells), here, 1e-9) << u << "," << v << " cells " << cells;
            const PeriodicNoise::CellDistances a = noise.Cellular(u, v, cells + 2);
            const PeriodicNoise::CellDistances b = noise.Cellular(u - 1, v + 1, cells + 2);
            EXPECT_NEAR(a.Nearest, b.Nearest, 1e-9);
            EXPECT_NEAR(a.Second, b.Second, 1e-9);
            // The identifier is compared exactly: a cell reached across the edge must be the same
            // cell, not merely one at the same distance.
            EXPECT_EQ(a.NearestId, b.NearestId);
        }
        const GroundColour c = SampleGround(u, v);
        // The diagonal shift moves both coordinates at once, which the single shifts would not
        // cover.
        for (const auto& shifted : {SampleGround(u + 1, v), SampleGround(u, v + 1), SampleGround(u - 1, v - 1)}) {
            EXPECT_NEAR(shifted.Red, c.Red, 1e-6) << u << "," << v;
            EXPECT_NEAR(shifted.Green, c.Green, 1e-6) << u << "," << v;
            EXPECT_NEAR(shifted.Blue, c.Blue, 1e-6) << u << "," << v;
        }
    }
}

// The seam between the last and the first column (and row) must look like
// any other pair of neighbouring columns: no jump where the texture repeats.
TEST_F(GroundTextureImage, OppositeEdgesContinueEachOther) {
    const RgbImage& image = *image_;
    const int n = image.Width;
    double seamColumns = 0, seamRows = 0, inner = 0;
    for (int i = 0; i < n; ++i) {
        // Column n - 1 is set against column 0, and row n - 1 against row 0 on the next line. Both
        // use the width as their limit, so the picture has to be square.
        seamColumns += PixelDistance(image, n - 1, i, 0, i);
        seamRows += PixelDistance(image, i, n - 1, i, 0);
    }
    int innerPairs = 0;
    // Every 37th column is enough for a fair mean; x + 1 < n keeps the right-hand neighbour inside
    // the picture.
    for (int x = 0; x + 1 < n; x += 37) {
        for (int y = 0; y < n; ++y) inner += PixelDistance(image, x, y, x + 1, y);
        innerPairs += n;
    }
    const double innerMean = inner / innerPairs;
    // Means per pixel pair are compared, as the sums cover different numbers of pairs. With an
    // inner mean of 10 the seam's must stay below 15.
    EXPECT_LT(seamColumns / n, 1.5 * innerMean);
    EXPECT_LT(seamRows / n, 1.5 * innerMean);
}

TEST_F(GroundTextureImage, LooksLikeSandWithSparseGrass) {
    const RgbImage& image = *image_;
    double red = 0, green = 0, blue = 0;
    int grassy = 0;
    const int pixels = image.Width * image.Height;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            red += p[0];
            green += p[1];
            blue += p[2];
            // A pixel counts as grass when its green exceeds its red, the reverse of what is asked
            // of the picture's mean colour.
            if (p[1] > p[0]) ++grassy;
        }
    }
    red /= pixels;
    green /= pixels;
    blue /= pixels;
    // A warm, fairly light sand colour.
    EXPECT_GT(red, green);
    EXPECT_GT(green, blue + 20);
    EXPECT_GT(red, 150);
    EXPECT_LT(red, 235);
    // Some grass, but little.
    EXPECT_GT(grassy, pixels / 1000);
    // For 512 x 512 = 262144 pixels the two bounds allow from 263 to 26213 grassy ones.
    EXPECT_LT(grassy, pixels / 10);
}

TEST(GroundTextureFile, IsAJpegOfTheProgramsNameAndTheSameOnEveryCall) {
    const DataFile file = GroundTextureFile();
    EXPECT_EQ(file.FileName, "nature073-Terre+Herbe.jpg");
    // Made twice in one process, so state carried over from the first call would show as differing
    // bytes.
    const std::vector<uint8_t> first = file.Make();
    const std::vector<uint8_t> second = file.Make();
    EXPECT_EQ(first, second);
    const TestJpegPicture decoded = DecodeTestJPEG(first);
    EXPECT_GE(decoded.width, 512);
    EXPECT_EQ(decoded.height, decoded.width);
    EXPECT_EQ(decoded.fileComponents, 3);

    bool listed = false;
    // The file must also be in the full list, found there by its name.
    for (const DataFile& f : AllDataFiles()) listed = listed || f.FileName == file.FileName;
    EXPECT_TRUE(listed);
}

TEST(JpegWriter, RejectsBadQualityAndPictureSizes) {
    const RgbImage tiny(2, 2);
    for (int quality : {0, -5, 101}) {
        // Caught by hand instead of with EXPECT_THROW, because the message has to name the JPEG
        // quality as well.
        try {
            EncodeJpeg(tiny, quality);
            FAIL() << "quality " << quality << " accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("JPEG quality"), std::string::npos) << e.what();
        }
    }
    // 100 is the highest quality accepted, just below the rejected 101.
    EXPECT_FALSE(EncodeJpeg(tiny, 100).empty());
    // The image's constructor must throw, before any encoding: for a zero side, a negative side,
    // and a width above the 65535 that JPEG's 16-bit size fields can hold.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{70000, 1}})
        EXPECT_THROW(RgbImage(w, h), Exception) << w << " x " << h;
}

TEST(WriteDataFile, WritesTheBytesAndFailsClearlyWithoutLeavingPieces) {
    TempDirectory folder;
    // The 0 and 255 bytes would reveal writing that stops at a zero or alters bytes as text.
    const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255};
    WriteDataFile(folder.path(), "a.bin", bytes);
    std::ifstream in(folder / "a.bin", std::ios::binary);
    const std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, bytes);

    // A folder that does not exist, and a "folder" that is a file.
    for (const std::filesystem::path& bad : {folder / "missing", folder / "a.bin"}) {
        try {
            WriteDataFile(bad, "b.bin", bytes);
            FAIL() << "writing into " << bad << " succeeded";
        } catch (const Exception& e) {
            // The message must quote the full path of the target file, not just its folder.
            EXPECT_NE(std::string(e.what()).find("Cannot write \"" + (bad / "b.bin").string() + "\""),
                      std::string::npos)
                << e.what();
        }
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    // Only a.bin may remain, so neither failed write has left a partial or temporary file in the
    // folder.
    EXPECT_EQ(entries, 1);
}
