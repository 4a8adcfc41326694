#include <gtest/gtest.h>

#include <string>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"

namespace {

// A Depth 7 landscape whose heights repeat with period 128: cell [x][y]
// holds 200 (x mod 128) + (y mod 128), so a sample at any position (p, q) of
// the plane must be 200 (p mod 128) + (q mod 128).
class Tiles : public testing::Test {
protected:
    Tiles() {
        maps.Settings.Depth = 7;
        maps.MapSize = 128;
        maps.TileSize = 32;
        maps.TilesPerSide = 4;
        maps.HeightMap = tMapOfSingle(129, 0.0f);
        for (int x = 0; x <= 128; ++x) {
            for (int y = 0; y <= 128; ++y) maps.HeightMap[x][y] = static_cast<float>(Repeated(x, y));
        }
        maps.MinHeight = -12.5f;
        maps.MaxHeight = 2000.25f;
    }

    // The landscape showing maps as they stand at the first call.
    tGLFractalHDS& Shown() {
        if (!shown) landscape.SetMaps(maps);
        shown = true;
        return landscape;
    }

    static int Mod(int v) { return ((v % 128) + 128) % 128; }
    static int Repeated(int p, int q) { return 200 * Mod(p) + Mod(q); }

    tLandscapeMaps maps;
    tGLFractalHDS landscape{"RandomLandscape1"};
    bool shown = false;
};

}  // namespace

TEST_F(Tiles, EveryTileIsFilledFromTheRepeatingLandscape) {
    struct Case {
        int left, top, size;
    };
    // On the renderer's grid, and off it as a height query asks for tiles.
    const Case cases[] = {{-32, 0, 33},   {128, 160, 33}, {0, 0, 33},    {96, 96, 33},    {-4096, 4096, 33},
                          {100, 120, 33}, {-1, -1, 33},   {127, 127, 9}, {250, -300, 65}, {0, 0, 300}};
    for (const Case& c : cases) {
        THeightData* tile = Shown().Request(c.left, c.top, c.size, THeightSampleType::Int16);
        ASSERT_EQ(tile->State(), THeightDataState::Ready);
        ASSERT_EQ(tile->SampleType(), THeightSampleType::Int16);
        for (int row = 0; row < c.size; ++row) {
            for (int column = 0; column < c.size; ++column) {
                ASSERT_EQ(tile->Int16Height(column, row), Repeated(c.left + column, c.top + row))
                    << "tile (" << c.left << ", " << c.top << ") column " << column << " row " << row;
            }
        }
        EXPECT_EQ(tile->LowestHeight(), -12.5f);
        EXPECT_EQ(tile->HighestHeight(), 2000.25f);
    }
}

TEST_F(Tiles, GridTilesReadTheLastColumnAndRowOfTheMap) {
    // Make column and row 128 differ from 0 (as in a landscape that does not tile).
    for (int i = 0; i <= 128; ++i) {
        maps.HeightMap[128][i] = 30000;
        maps.HeightMap[i][128] = -30000;
    }
    THeightData* left = Shown().Request(-32, 0, 33, THeightSampleType::Int16);  // columns 96 .. 128
    EXPECT_EQ(left->Int16Height(0, 5), Repeated(96, 5));
    EXPECT_EQ(left->Int16Height(32, 5), 30000);
    THeightData* far = Shown().Request(128, 160, 33, THeightSampleType::Int16);  // columns 0 .. 32, rows 32 .. 64
    EXPECT_EQ(far->Int16Height(0, 0), Repeated(0, 32));
    EXPECT_EQ(far->Int16Height(32, 32), Repeated(32, 64));
    THeightData* bottom = Shown().Request(0, 96, 33, THeightSampleType::Int16);
    EXPECT_EQ(bottom->Int16Height(7, 32), -30000);
    // Off the grid, the samples past the map come from the next copy.
    THeightData* across = Shown().Request(120, 0, 33, THeightSampleType::Int16);
    EXPECT_EQ(across->Int16Height(8, 0), 30000);  // column 128 itself
    EXPECT_EQ(across->Int16Height(9, 3), Repeated(1, 3));
}

TEST_F(Tiles, SamplesRoundHalfToEvenAndHoldTheSixteenBitRange) {
    const float heights[] = {2.5f, 3.5f, -2.5f, 0.5f, 1.5f, -1.5f, 2.4999f, 40000, -40000, 32767.4f};
    const int expected[] = {2, 4, -2, 0, 2, -2, 2, 32767, -32768, 32767};
    for (int i = 0; i < 10; ++i) maps.HeightMap[i][0] = heights[i];
    THeightData* tile = Shown().Request(0, 0, 33, THeightSampleType::Int16);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tile->Int16Height(i, 0), expected[i]) << heights[i];
}

TEST_F(Tiles, ATileAskedForAsFloatHoldsTheRoundedHeights) {
    maps.HeightMap[3][1] = 2.5f;
    maps.HeightMap[4][1] = -7.5f;
    THeightData* tile = Shown().Request(0, 0, 33, THeightSampleType::Float32);
    ASSERT_EQ(tile->SampleType(), THeightSampleType::Float32);
    EXPECT_EQ(tile->Float32Height(3, 1), 2.0f);
    EXPECT_EQ(tile->Float32Height(4, 1), -8.0f);
    THeightData* unspecified = Shown().Request(32, 0, 33, THeightSampleType::Unspecified);
    EXPECT_EQ(unspecified->SampleType(), THeightSampleType::Int16);
}

TEST_F(Tiles, MaterialAndTextureCoordinatesFollowLandCover) {
    maps.Settings.LandCover = false;
    maps.Settings.MaterialName = "Sorn";
    maps.Settings.TextureScale = 4;
    for (auto [left, top] : {std::pair{0, 0}, {64, 96}, {-32, 160}}) {
        THeightData* tile = Shown().Request(left, top, 33, THeightSampleType::Int16);
        EXPECT_EQ(tile->MaterialName(), "Sorn");
        EXPECT_EQ(tile->TexCoordMode(), TTexCoordMode::PerTile);
        EXPECT_EQ(tile->TexCoordScale(), (TTexPoint{4, 4}));
    }

    tGLFractalHDS covered("RandomLandscape1");
    tLandscapeMaps coveredMaps = maps;
    coveredMaps.Settings.LandCover = true;
    covered.SetMaps(coveredMaps);
    struct Case {
        int left, top;
        std::string suffix;
    };
    for (const Case& c : {Case{64, 96, "23"}, Case{-64, 0, "20"}, Case{128, 32, "01"}}) {
        THeightData* tile = covered.Request(c.left, c.top, 33, THeightSampleType::Int16);
        EXPECT_EQ(tile->MaterialName(), covered.Name() + c.suffix);
        EXPECT_EQ(tile->TexCoordMode(), TTexCoordMode::PerTile);
        EXPECT_EQ(tile->TexCoordScale(), (TTexPoint{4, 4}));
    }
}

TEST_F(Tiles, AHeightQueryNearTheEdgeReadsTheNextCopy) {
    // No tile is cached: the query makes one starting a sample before the
    // point, reaching past the map's last column and row.
    EXPECT_EQ(Shown().HeightAt(127.5f, 127.25f, 33), 127 + (25527 - 127) * 0.5f + (0 - 127) * 0.25f);
    EXPECT_EQ(Shown().HeightAt(300.0f, -2.0f, 33), Repeated(300, -2));
}

TEST_F(Tiles, AMapThatDoesNotFitMapSizeIsAnErrorNotAWait) {
    maps.HeightMap = tMapOfSingle(100, 0.0f);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(Shown().Request(0, 0, 33, THeightSampleType::Int16), Exception);
    }
}
