#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/Random.h"
#include "landscape/RainMap.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The steepest direction as the rain's rules read: one pass in table order,
// back skipped, a slope taken only if it lies below the best so far, which
// starts at 2 to the power 31.
int PlainSteepest(const float heights[8], float ch, int back) {
    float best = 2147483648.0f;
    int chosen = -1;
    for (int k = 0; k < 8; ++k) {
        if (k == back) continue;
        const float slope = static_cast<float>((static_cast<double>(heights[k]) - ch) * Neighbours[k].weight);
        if (slope < best) {
            best = slope;
            chosen = k;
        }
    }
    return chosen;
}

// A single near x: x moved by steps units in the last place.
float Nudged(float x, int steps) {
    for (; steps > 0; --steps) x = std::nextafter(x, kInfinity);
    for (; steps < 0; ++steps) x = std::nextafter(x, -kInfinity);
    return x;
}

// The tests' own random numbers.
tRandomStream numbers;

float Uniform(double low, double high) { return static_cast<float>(low + numbers.Random() * (high - low)); }

// Heights around level ch of one of four kinds: any slopes; slopes that tie
// within a few units in the last place, between straight and diagonal
// neighbours, with levels of very different size, so that the diagonal
// slopes round differently in single and double precision; whole levels that
// tie exactly; and heights far outside any range.
void FillNeighbourhood(int kind, float& ch, float heights[8]) {
    switch (kind) {
        case 0:
            ch = Uniform(-1000, 1000);
            for (int k = 0; k < 8; ++k) heights[k] = Uniform(-1000, 1000);
            break;
        case 1: {
            ch = static_cast<float>(std::ldexp(Uniform(-1, 1), static_cast<int>(numbers.Random(40)) - 20));
            const float target =
                static_cast<float>(std::ldexp(Uniform(-1, 1), static_cast<int>(numbers.Random(40)) - 20));
            for (int k = 0; k < 8; ++k) {
                // Straight neighbours near the target slope, diagonal ones near
                // the height whose weighted slope is the target.
                const double rise = k % 2 == 1 ? target : target / kDiagonalWeight;
                heights[k] = Nudged(static_cast<float>(ch + rise), static_cast<int>(numbers.Random(7)) - 3);
                if (numbers.Random(4) == 0) heights[k] = Uniform(-1000, 1000);
            }
            break;
        }
        case 2:
            ch = static_cast<float>(numbers.Random(5));
            for (int k = 0; k < 8; ++k) heights[k] = static_cast<float>(numbers.Random(5));
            break;
        default: {
            const float outliers[] = {3e38f,  -3e38f, kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN(),
                                      1e-40f, 0.0f,   -0.0f};
            ch = numbers.Random(3) == 0 ? outliers[numbers.Random(8)] : Uniform(-1000, 1000);
            for (int k = 0; k < 8; ++k)
                heights[k] = numbers.Random(2) == 0 ? outliers[numbers.Random(8)] : Uniform(-1000, 1000);
            break;
        }
    }
}

}  // namespace

// Every cell of a map of 8 (edges, whose neighbours lie across the map,
// included) under random neighbourhoods of every kind: Steepest is the plain
// rule, and IsSteepest says yes only for the direction the plain rule
// chooses, for any direction and any direction the drop came from. EndsHere
// says yes only for that direction when it leads up or level, and, among
// finite heights, never misses a level one: the tie a filled pit leaves is
// settled exactly.
TEST(RainMap, ChoosesTheSteepestAsThePlainRuleAndConfirmsOnlyThat) {
    constexpr int n = 8;
    tRainMap map(n);
    numbers.SetState(2718);
    const char* kinds[] = {"any", "near ties", "whole levels", "outliers"};
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kinds[kind]);
        int confirmed = 0, chosen = 0, levelEnds = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            const int x = static_cast<int>(numbers.Random(n));
            const int y = static_cast<int>(numbers.Random(n));
            float ch = 0;
            float heights[8];
            FillNeighbourhood(kind, ch, heights);
            const size_t index = map.Index(x, y);
            size_t neighbour[8];
            for (int k = 0; k < 8; ++k) {
                int nx = 0, ny = 0;
                neighbour[k] = map.NeighbourIndex(index, x, y, k, nx, ny);
                map.Set(neighbour[k], nx, ny, heights[k]);
            }
            const int back = static_cast<int>(numbers.Random(9)) - 1;
            const int plain = PlainSteepest(heights, ch, back);
            ASSERT_EQ(map.Steepest(index, ch, back), plain) << "trial " << trial;
            for (int k = 0; k < 8; ++k) {
                if (map.IsSteepest(index, ch, back, k, map.At(neighbour[k]))) {
                    ASSERT_EQ(k, plain) << "trial " << trial << ", back " << back;
                    ++confirmed;
                }
                if (map.EndsHere(index, ch, back, k, map.At(neighbour[k]))) {
                    ASSERT_EQ(k, plain) << "trial " << trial << ", back " << back;
                    ASSERT_FALSE(heights[k] < ch) << "trial " << trial;
                }
            }
            // Outliers aside: NaN neighbours count as rivals there.
            if (kind != 3 && plain >= 0 && heights[plain] == ch) {
                EXPECT_TRUE(map.EndsHere(index, ch, back, plain, map.At(neighbour[plain]))) << "trial " << trial;
                ++levelEnds;
            }
            if (plain >= 0) ++chosen;
        }
        // The check is worth making: it confirms most choices that are not near ties.
        if (kind == 0) {
            EXPECT_GT(confirmed, chosen * 9 / 10);
        }
        if (kind == 2) {
            EXPECT_GT(levelEnds, 1000);
        }
    }
}

// The direction each cell was last left by starts at 0 and is kept per cell.
// Beside it, the cells of the map's edge are marked for good, and a cell
// where a drop ended until a drop leaves it again.
TEST(RainMap, RemembersTheLastDirectionOfEachCell) {
    tRainMap map(4);
    EXPECT_EQ(map.LastDirection(map.Index(2, 3)), 0);
    map.SetLastDirection(map.Index(2, 3), 6);
    map.SetLastDirection(map.Index(3, 2), 1);
    EXPECT_EQ(map.LastDirection(map.Index(2, 3)), 6);
    EXPECT_EQ(map.LastDirection(map.Index(3, 2)), 1);
    EXPECT_EQ(map.LastDirection(map.Index(0, 0)), 0);

    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const bool edge = x == 0 || x == 3 || y == 0 || y == 3;
            EXPECT_EQ((map.Guide(map.Index(x, y)) & tRainMap::kEdge) != 0, edge) << x << "," << y;
        }
    }
    EXPECT_EQ(map.Guide(map.Index(2, 3)), tRainMap::kEdge | 6);

    const size_t inside = map.Index(1, 2);
    map.SetEnd(inside, 5);
    EXPECT_EQ(map.Guide(inside), tRainMap::kEnd | 5);
    EXPECT_EQ(map.LastDirection(inside), 5);
    map.SetLastDirection(inside, 3);
    EXPECT_EQ(map.Guide(inside), 3u);
}
