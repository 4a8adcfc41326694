#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "tests/landscape/StepLandscape.h"

namespace {

struct Cell {
    int x, y;
    float height;
};

// A MapSize 8 landscape with every cell at `plateau`, heights normalised
// 1:1 (MinHeight 0, HeightRange 1000) and the sea far below, so that only
// the cells a test sets matter.
class Shaping : public testing::Test {
protected:
    Shaping() {
        landscape.SetDepth(3);
        landscape.Settings.SeaLevel = -10000;
        Fill(5000);
        landscape.MinHeight = 0;
        landscape.MaxHeight = 1000;
        landscape.HeightRange = 1000;
    }

    void Fill(float height) { landscape.Fill(height); }
    void Set(const std::vector<Cell>& cells) {
        for (const Cell& c : cells) landscape.HeightMap[c.x][c.y] = c.height;
    }

    // The map after the first drop of rain (the one that starts at (0, 0)):
    // the map as it stands when the second drop starts.
    tMapOfSingle AfterFirstDrop() {
        tMapOfSingle snapshot;
        int drops = 0;
        landscape.SetHook([&](const tBuildProgress&) {
            if (++drops == 2) snapshot = landscape.HeightMap;
        });
        landscape.ErodeByRain();
        landscape.SetHook({});
        return snapshot;
    }

    tStepLandscape landscape;
};

}  // namespace

// Each drop starts at (0, 0), whose neighbours are, by table index:
// 0 (7,7), 1 (0,7), 2 (1,7), 3 (1,0), 4 (1,1), 5 (0,1), 6 (7,1), 7 (7,0).
TEST_F(Shaping, OneDropOfRainFollowsTheWalkingRules) {
    struct Case {
        std::string name;
        float depositRate;
        std::vector<Cell> map;
        std::vector<Cell> expected;  // cells that must differ from the map
    };
    const std::vector<Case> cases = {
        {"runs downhill, lowering each cell it leaves, and fills the pit with rate x steps",
         0.5f,
         {{0, 0, 300}, {1, 0, 200}, {2, 0, 100}},
         {{0, 0, 299.5f}, {1, 0, 199.5f}, {2, 0, 101}}},
        {"fills a pit at most up to the chosen neighbour, the diagonal (2, 1)",
         1e6f,
         {{0, 0, 300}, {1, 0, 150}, {2, 1, 400}},
         {{0, 0, 299.5f}, {1, 0, 400}}},
        {"takes the lower table index among equal slopes: (0, 7) before (0, 1)",
         1e6f,
         {{0, 0, 300}, {0, 7, 150}, {0, 1, 150}, {7, 6, 600}, {1, 0, 800}},
         {{0, 0, 299.5f}, {0, 7, 600}}},
        {"never turns back to the cell it came from", 1e6f, {{0, 0, 300}, {1, 0, 150}}, {{0, 0, 299.5f}, {1, 0, 5000}}},
        {"stops without eroding when the chosen neighbour is at or below the sea",
         0.5f,
         {{0, 0, 300}, {1, 0, -1280000}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(5000);
        Set(c.map);
        landscape.Settings.RainDepositRate = c.depositRate;
        tMapOfSingle expected = landscape.HeightMap;
        for (const Cell& e : c.expected) expected[e.x][e.y] = e.height;
        const tMapOfSingle after = AfterFirstDrop();
        for (int x = 0; x <= 8; ++x) {
            for (int y = 0; y <= 8; ++y) EXPECT_FLOAT_EQ(after[x][y], expected[x][y]) << x << "," << y;
        }
    }
}

// The rain as its rules read, one neighbour after the other, every height
// normalised afresh: what the erosion must match bit for bit.
void PlainRain(tStepLandscape& l) {
    const int n = l.MapSize();
    const float sea = l.SeaLevel();
    const double erosion = 0.001 * l.Settings.RainErosionRate * l.HeightRange;
    const double deposit = 0.001 * l.Settings.RainDepositRate * l.HeightRange;
    auto normalised = [&l](int x, int y) {
        return static_cast<float>(
            (static_cast<double>(BoundedHeight(l.HeightMap, l.Settings.Cyclic, x, y)) - l.MinHeight) / l.HeightRange *
            1000);
    };
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            int cx = x, cy = y, steps = 0, back = -1;
            float ch = normalised(cx, cy);
            while (l.HeightMap[cx][cy] > sea) {
                float best = 2147483648.0f, bh = 0;
                int bx = 0, by = 0, bk = -1;
                for (int k = 0; k < 8; ++k) {
                    if (k == back) continue;
                    const int nx = (n + cx + Neighbours[k].dx) % n;
                    const int ny = (n + cy + Neighbours[k].dy) % n;
                    const float nh = normalised(nx, ny);
                    const float slope = static_cast<float>((static_cast<double>(nh) - ch) * Neighbours[k].weight);
                    if (slope < best) {
                        best = slope, bx = nx, by = ny, bh = nh, bk = k;
                    }
                }
                if (bk < 0 || l.HeightMap[bx][by] <= sea) break;
                float& here = l.HeightMap[cx][cy];
                if (!(bh < ch)) {
                    here = static_cast<float>(
                        here + std::min(static_cast<double>(l.HeightMap[bx][by]) - here, deposit * steps));
                    break;
                }
                here = static_cast<float>(here - erosion);
                cx = bx, cy = by, ch = bh, back = (bk + 4) % 8, ++steps;
            }
        }
    }
}

// The bits of every height, so that NaNs and the sign of zero compare too.
std::vector<uint32_t> Bits(const tMapOfSingle& map) {
    std::vector<uint32_t> bits;
    for (float h : map.Cells()) bits.push_back(std::bit_cast<uint32_t>(h));
    return bits;
}

// Random reliefs of many sizes, wrapping and clamping, with and without sea:
// on whole levels (so that slopes tie often), on fine ones, on nearly flat
// ones (slopes within a few units in the last place of each other) and on
// fine ones strewn with heights far outside the range (infinities, NaNs, the
// largest singles, subnormals). The walk wraps at every edge of every map and
// chooses every step as the plain rules do, to the bit.
TEST(Rain, FollowsThePlainRulesOnAnyMap) {
    enum Relief { Coarse, Fine, NearlyFlat, Wild };
    const char* names[] = {"coarse", "fine", "nearly flat", "wild"};
    const float outliers[] = {3e38f,
                              -3e38f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              1e-40f};
    tRandomStream random(12345);
    for (int n : {2, 3, 4, 5, 8, 13, 32}) {
        for (bool cyclic : {true, false}) {
            for (Relief relief : {Coarse, Fine, NearlyFlat, Wild}) {
                SCOPED_TRACE("MapSize " + std::to_string(n) + (cyclic ? " cyclic " : " clamped ") + names[relief]);
                tStepLandscape landscape;
                landscape.SetMapSize(n);
                landscape.Settings.Cyclic = cyclic;
                landscape.Settings.SeaLevel = relief == Coarse ? 1.5f : -2;
                for (float& h : landscape.HeightMap.Cells()) {
                    switch (relief) {
                        case Coarse: h = static_cast<float>(random.Random(6) * 100); break;
                        case Fine: h = static_cast<float>(random.Random() * 1000 - 300); break;
                        case NearlyFlat: h = static_cast<float>(100 + random.Random() * 1e-3); break;
                        case Wild:
                            h = random.Random(10) == 0 ? outliers[random.Random(6)]
                                                       : static_cast<float>(random.Random() * 1000 - 300);
                            break;
                    }
                }
                landscape.MinHeight = -300;
                landscape.MaxHeight = 700;
                landscape.HeightRange = 1000;
                tStepLandscape plain = landscape;
                plain.HeightMap = landscape.HeightMap;
                plain.MinHeight = landscape.MinHeight;
                plain.MaxHeight = landscape.MaxHeight;
                plain.HeightRange = landscape.HeightRange;
                landscape.ErodeByRain();
                PlainRain(plain);
                EXPECT_EQ(Bits(landscape.HeightMap), Bits(plain.HeightMap));
            }
        }
    }
}

TEST_F(Shaping, RainReportsItsTaskAndLeavesAFlatRangeAlone) {
    std::vector<int> progress;
    landscape.SetHook([&](const tBuildProgress& sender) {
        EXPECT_EQ(sender.TaskName(), "Rain erosion simulation");
        if (progress.empty() || progress.back() != sender.Progress()) progress.push_back(sender.Progress());
    });
    landscape.ErodeByRain();
    // One pump per drop; progress Round(100 y / 8) per row, halves to even.
    EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));

    // A relief without a height range has no slopes: nothing moves.
    Set({{4, 4, 7000}});
    landscape.HeightRange = 0;
    const tMapOfSingle before = landscape.HeightMap;
    landscape.ErodeByRain();
    EXPECT_EQ(landscape.HeightMap, before);
}

TEST_F(Shaping, ErosionByLifeSmoothsInPlaceInPassOrder) {
    Fill(0);
    Set({{3, 3, 100}});
    int pumps = 0;
    landscape.SetHook([&](const tBuildProgress& sender) {
        EXPECT_EQ(sender.TaskName(), "Erosion by life");
        ++pumps;
    });
    landscape.ErodeByLife();
    EXPECT_EQ(pumps, 81);
    const auto& h = landscape.HeightMap;
    const double d = 0.70711356f;
    // The first neighbour reached only sees the raised cell, diagonally.
    EXPECT_FLOAT_EQ(h[2][2], static_cast<float>(100 * d / (5 + 4 * d)));
    // Cells visited before any changed neighbour stay flat ...
    for (auto [x, y] : {std::pair{1, 1}, {1, 2}, {5, 1}, {7, 0}}) EXPECT_EQ(h[x][y], 0.0f) << x << "," << y;
    // ... while cells after the ring pick up their already smoothed neighbours.
    for (auto [x, y] : {std::pair{5, 2}, {5, 3}, {1, 4}, {5, 5}, {2, 5}}) EXPECT_GT(h[x][y], 0.0f) << x << "," << y;
    EXPECT_LT(h[3][3], 100.0f);

    // A flat map stays flat.
    Fill(640);
    landscape.ErodeByLife();
    for (float v : landscape.HeightMap.Cells()) EXPECT_NEAR(v, 640.0f, 1e-3);
}

TEST_F(Shaping, SeaErosionFlattensOnlyTheBandAroundTheSeaLevel) {
    landscape.Settings.SeaLevel = -15;  // -1920 map units; the band is 1.28 map units
    const float sea = -1920;
    struct Case {
        float height, expected;
    };
    const Case cases[] = {
        {sea + 1, sea + 0.3f},    {sea - 1, sea - 0.3f}, {sea + 1.25f, sea + 0.375f},
        {sea + 1.3f, sea + 1.3f}, {sea - 2, sea - 2},    {0, 0},
    };
    for (int i = 0; i < 6; ++i) landscape.HeightMap[i][0] = cases[i].height;
    landscape.ErodeBySea();
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(landscape.HeightMap[i][0], cases[i].expected) << cases[i].height;
}

TEST_F(Shaping, TerracesRoundToWholeStepsHalfToEven) {
    landscape.Settings.SeaLevel = 0;
    landscape.Settings.TerraceCount = 4;  // step (1000 - 0) / 4 = 250
    const Cell cells[] = {{0, 0, 100}, {1, 0, 125}, {2, 0, 375}, {3, 0, 624}, {4, 0, 1000}, {5, 0, -130}, {6, 0, 625}};
    const float expected[] = {0, 0, 500, 500, 1000, -250, 500};
    for (const Cell& c : cells) landscape.HeightMap[c.x][c.y] = c.height;
    landscape.BuildTerraces();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(landscape.HeightMap[i][0], expected[i]) << cells[i].height;
}

// A height that rounds to no step at all is +0, from below as from above.
TEST_F(Shaping, TerracesStorePlusZeroWhereAHeightRoundsToNoStep) {
    landscape.Settings.SeaLevel = 0;
    landscape.Settings.TerraceCount = 4;  // step 250
    const float heights[] = {-100, -0.0f, -125, 100, 125, -1e-30f};
    for (int i = 0; i < 6; ++i) landscape.HeightMap[i][0] = heights[i];
    landscape.BuildTerraces();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(landscape.HeightMap[i][0]), 0u) << heights[i];
    }
}

TEST_F(Shaping, TerracesNeedACountAndARangeAboveTheSea) {
    for (int count : {0, -2}) {
        landscape.Settings.TerraceCount = count;
        EXPECT_THROW(landscape.BuildTerraces(), Exception) << count;
    }
    landscape.Settings.TerraceCount = 3;
    landscape.Settings.SeaLevel = 1000.0f / 128;  // MaxHeight at the sea level
    EXPECT_THROW(landscape.BuildTerraces(), Exception);
}

TEST_F(Shaping, SeaMakesAFloorAndCompressesShallowWater) {
    struct Case {
        float transparency;  // height units
        float height, expected;
    };
    const float sea = -1920;
    const Case cases[] = {
        {0, sea - 5000, sea - 1},           {0, sea - 0.5f, sea - 1}, {0, sea, sea},           {0, sea + 7, sea + 7},
        {2, sea - 100, sea - 100.0f / 256}, {2, sea - 256, sea - 1},  {2, sea - 300, sea - 1},
    };
    landscape.Settings.SeaLevel = -15;
    for (const Case& c : cases) {
        landscape.Settings.SeaTransparency = c.transparency;
        landscape.HeightMap[2][2] = c.height;
        landscape.BuildSea();
        EXPECT_FLOAT_EQ(landscape.HeightMap[2][2], c.expected) << c.transparency << " " << c.height;
    }
}

TEST_F(Shaping, CyclicEdgesRepeatTheFirstRowAndColumn) {
    for (int x = 0; x <= 8; ++x) {
        for (int y = 0; y <= 8; ++y) landscape.HeightMap[x][y] = static_cast<float>(x * 9 + y);
    }
    landscape.CopyCyclicEdges();
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(landscape.HeightMap[i][8], landscape.HeightMap[i][0]) << i;
        EXPECT_EQ(landscape.HeightMap[8][i], landscape.HeightMap[0][i]) << i;
    }
    EXPECT_EQ(landscape.HeightMap[8][8], landscape.HeightMap[0][0]);
    EXPECT_EQ(landscape.HeightMap[4][5], 41.0f);
}
