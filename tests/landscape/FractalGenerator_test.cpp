#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "landscape/FractalGenerator.h"

namespace {

// The stream the generator draws from in these tests.
tRandomStream generator;

// The draws that follow SeedRandom(seed), in order.
std::vector<double> DrawsAfterSeeding(int32_t seed, int count, tRandomStream* end = nullptr) {
    tRandomStream random(static_cast<uint32_t>(seed));
    for (int i = 0; i < 50; ++i) random.Random();
    std::vector<double> draws;
    for (int i = 0; i < count; ++i) draws.push_back(random.Random());
    if (end) *end = random;
    return draws;
}

// The stream's state after seeding and `count` further draws.
uint32_t StateAfter(int32_t seed, int count) {
    tRandomStream end;
    DrawsAfterSeeding(seed, count, &end);
    return end.State();
}

struct Generated {
    tMapOfSingle map;
    float minimum = 0;
    float maximum = 0;
};

Generated Generate(int depth, int32_t seed, bool cyclic, int amplitude = 50, float roughness = 0.4f) {
    Generated g;
    g.map = tMapOfSingle((1 << depth) + 1, EmptyHeight);
    GenerateFractalHeights(depth, seed, amplitude, g.map, cyclic, roughness, g.minimum, g.maximum, generator);
    return g;
}

}  // namespace

TEST(FractalGenerator, CyclicDepthOneFollowsTheDrawOrderCellByCell) {
    // Depth 1, Amplitude 30, Roughness 0.4: amp = 1536 at level 1. Corners are 0;
    // the centre is drawn first, then edge midpoint (1, 0), then (0, 1); the
    // opposite edges are copies.
    const int32_t seed = 12345;
    const auto r = DrawsAfterSeeding(seed, 3);
    const double amp = static_cast<float>(30 * 128.0 * 0.4f);
    ASSERT_EQ(amp, 1536.0);

    const auto g = Generate(1, seed, true, 30, 0.4f);
    const float centre = static_cast<float>(0 + (r[0] * amp * 2 - amp) * 1.4);
    // Border cells average three neighbours: the centre and two corners.
    const float edgeAverage = static_cast<float>(static_cast<double>(centre) / 3);
    const float edge10 = static_cast<float>(edgeAverage + r[1] * amp * 2 - amp);
    const float edge01 = static_cast<float>(edgeAverage + r[2] * amp * 2 - amp);

    EXPECT_EQ(g.map[1][1], centre);
    EXPECT_EQ(g.map[1][0], edge10);
    EXPECT_EQ(g.map[0][1], edge01);
    EXPECT_EQ(g.map[1][2], edge10);
    EXPECT_EQ(g.map[2][1], edge01);
    for (auto [x, y] : {std::pair{0, 0}, {0, 2}, {2, 0}, {2, 2}}) EXPECT_EQ(g.map[x][y], 0.0f);
    // The range covers the averages only, not the offsets.
    EXPECT_EQ(g.minimum, std::min(0.0f, edgeAverage));
    EXPECT_EQ(g.maximum, std::max(0.0f, edgeAverage));
    EXPECT_GE(centre, -1.4 * 1536);
    EXPECT_LT(centre, 1.4 * 1536);
    EXPECT_EQ(generator.State(), StateAfter(seed, 3));
}

TEST(FractalGenerator, NotCyclicCornersAreTheFirstFourDraws) {
    const int32_t seed = -77;
    const auto r = DrawsAfterSeeding(seed, 4);
    const double amp = 50 * 128.0;
    const auto g = Generate(3, seed, false);
    const int n = 8;
    const float* corners[] = {&g.map[0][0], &g.map[0][n], &g.map[n][0], &g.map[n][n]};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*corners[i], static_cast<float>(r[i] * amp * 2 - amp)) << "corner " << i;
}

TEST(FractalGenerator, DrawsOneValuePerComputedCell) {
    struct Case {
        int depth;
        bool cyclic;
        int draws;
    };
    // Not cyclic: every cell, the corners included. Cyclic: every cell of the
    // N x N period but (0, 0); row and column N are copies.
    for (const Case c :
         {Case{2, false, 25}, Case{2, true, 15}, Case{7, false, 129 * 129}, Case{7, true, 128 * 128 - 1}}) {
        Generate(c.depth, 99, c.cyclic);
        EXPECT_EQ(generator.State(), StateAfter(99, c.draws)) << "depth " << c.depth << " cyclic " << c.cyclic;
    }
}

TEST(FractalGenerator, DepthSevenFillsEveryCellAndCyclicMapsRepeat) {
    for (bool cyclic : {false, true}) {
        const auto g = Generate(7, 0, cyclic);
        ASSERT_EQ(g.map.Side(), 129);
        for (float h : g.map.Cells()) ASSERT_NE(h, EmptyHeight);
        EXPECT_LT(g.minimum, g.maximum);
        if (!cyclic) continue;
        for (int k = 0; k <= 128; ++k) {
            EXPECT_EQ(g.map[128][k], g.map[0][k]) << k;
            EXPECT_EQ(g.map[k][128], g.map[k][0]) << k;
        }
        EXPECT_EQ(g.map[0][0], 0.0f);
        EXPECT_EQ(g.map[128][128], 0.0f);
    }
}

TEST(FractalGenerator, SameSeedSameMapOtherSeedChangesEveryComputedCell) {
    const auto a = Generate(5, 4242, true);
    const auto b = Generate(5, 4242, true);
    const auto c = Generate(5, 4243, true);
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.minimum, b.minimum);
    EXPECT_EQ(a.maximum, b.maximum);
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            if (x == 0 && y == 0) continue;
            EXPECT_NE(a.map[x][y], c.map[x][y]) << x << "," << y;
        }
    }
}

TEST(FractalGenerator, PresetCellsAreFixedPointsAndDrawNothing) {
    // With the centre of a depth-1 cyclic map preset, the first draw goes to
    // edge midpoint (1, 0).
    const int32_t seed = 5;
    const auto r = DrawsAfterSeeding(seed, 2);
    tMapOfSingle map = tMapOfSingle(3, EmptyHeight);
    map[1][1] = 300.0f;
    float minimum, maximum;
    GenerateFractalHeights(1, seed, 30, map, true, 0.4f, minimum, maximum, generator);
    EXPECT_EQ(map[1][1], 300.0f);
    EXPECT_EQ(map[1][0], static_cast<float>(100.0f + r[0] * 1536.0 * 2 - 1536.0));
    EXPECT_EQ(generator.State(), StateAfter(seed, 2));

    // A map without any empty cell is left alone and its range stays unset.
    tMapOfSingle full = tMapOfSingle(5, 7.0f);
    GenerateFractalHeights(2, seed, 30, full, false, 0.4f, minimum, maximum, generator);
    EXPECT_EQ(full, tMapOfSingle(5, 7.0f));
    EXPECT_EQ(minimum, 1e38f);
    EXPECT_EQ(maximum, -1e38f);
}

TEST(FractalGenerator, AveragesSumInSinglePrecisionAndNeverWrap) {
    tMapOfSingle map = tMapOfSingle(5, 0.0f);
    map[0][0] = 1.0f;
    map[0][2] = 2.0f;
    map[2][0] = 4.0f;
    map[2][2] = 8.0f;
    map[1][0] = 16.0f;
    float minimum = 1e38f, maximum = -1e38f;
    EXPECT_EQ(DiamondAverage(map, 1, 1, 1, minimum, maximum), 3.75f);
    // (0, 0) of a map: only (0, 1) and (1, 0) lie inside.
    map[0][1] = 5.0f;
    EXPECT_EQ(SquareAverage(map, 0, 0, 1, minimum, maximum), 10.5f);
    EXPECT_EQ(minimum, 3.75f);
    EXPECT_EQ(maximum, 10.5f);
    // A large and a small value: the running sum is a single.
    map[4][1] = 1e8f;
    map[4][3] = 3.0f;
    map[3][2] = 0.0f;
    EXPECT_EQ(SquareAverage(map, 4, 2, 1, minimum, maximum), static_cast<float>(static_cast<double>(1e8f + 3.0f) / 3));
}

TEST(FractalGenerator, RejectsMapsThatCannotHoldTheLevels) {
    float minimum, maximum;
    tMapOfSingle tooSmallForLevels = tMapOfSingle(9, EmptyHeight);
    tMapOfSingle notMultiple = tMapOfSingle(13, EmptyHeight);
    tMapOfSingle single = tMapOfSingle(1, EmptyHeight);
    EXPECT_THROW(GenerateFractalHeights(4, 0, 50, tooSmallForLevels, true, 0.4f, minimum, maximum, generator),
                 Exception);
    EXPECT_THROW(GenerateFractalHeights(3, 0, 50, notMultiple, false, 0.4f, minimum, maximum, generator), Exception);
    EXPECT_THROW(GenerateFractalHeights(1, 0, 50, single, false, 0.4f, minimum, maximum, generator), Exception);
    // Fewer levels than the map allows leave the finer cells empty.
    tMapOfSingle coarse = tMapOfSingle(9, EmptyHeight);
    GenerateFractalHeights(1, 0, 50, coarse, true, 0.4f, minimum, maximum, generator);
    EXPECT_NE(coarse[4][4], EmptyHeight);
    EXPECT_EQ(coarse[1][1], EmptyHeight);
}
