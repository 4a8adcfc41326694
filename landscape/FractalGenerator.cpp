/*
 * Fills the empty cells of a square height grid by repeated subdivision, halving the cell spacing
 * at each level. A level first sets the centre of each square from its diagonal neighbours, then
 * the midpoints between them from their axis neighbours, so the second pass reads what the first
 * has just written. The random offsets come from one freshly seeded stream, so the order of the
 * draws is part of the result: reordering loops or skipping a draw changes the relief for a given
 * seed.
 */
#include "landscape/FractalGenerator.h"

#include <cmath>
#include <string>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "terrain/GLHeightData.h"

namespace {

void TrackRange(float value, float& minimum, float& maximum) {
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
}

void SetIfEmpty(float& cell, float value) {
    if (cell == EmptyHeight) cell = value;
}

// Every index the passes touch stays within 0..N only when each level's
// step divides N evenly.
void CheckMapFitsLevels(const tMapOfSingle& map, int levels) {
    // With side 9, n is 8: three levels pass because 8 % 8 is 0, four throw because 8 % 16 is 8.
    // The limit of 30 is tested before the shift.
    const int side = map.Side();
    if (side < 2) throw Exception("The height map must be at least 2 x 2 cells");
    if (levels < 1) return;
    const int64_t n = static_cast<int64_t>(side) - 1;
    if (levels > 30 || n % (int64_t{1} << levels) != 0) {
        throw Exception("A height map of side " + std::to_string(side) + " cannot hold " + std::to_string(levels) +
                        " subdivision levels");
    }
}

}  // namespace

void SeedRandom(tRandomStream& random, int32_t seed) {
    random.SetState(static_cast<uint32_t>(seed));
    for (int i = 0; i < 50; ++i) random.Random();
}

float DiamondAverage(const tMapOfSingle& map, int x, int y, int h, float& minimum, float& maximum) {
    float s = map[x - h][y - h] + map[x - h][y + h];
    s = s + map[x + h][y - h];
    s = s + map[x + h][y + h];
    s = s * 0.25f;
    TrackRange(s, minimum, maximum);
    return s;
}

float SquareAverage(const tMapOfSingle& map, int x, int y, int h, float& minimum, float& maximum) {
    const int n = map.Side() - 1;
    float sum = 0;
    int count = 0;
    if (y - h >= 0) {
        sum = sum + map[x][y - h];
        ++count;
    }
    if (y + h <= n) {
        sum = sum + map[x][y + h];
        ++count;
    }
    if (x - h >= 0) {
        sum = sum + map[x - h][y];
        ++count;
    }
    if (x + h <= n) {
        sum = sum + map[x + h][y];
        ++count;
    }
    // The sum is kept in single precision and only the division is done in double. On the map's
    // edge one neighbour is missing, so count is 3 there instead of 4.
    const float s = static_cast<float>(static_cast<double>(sum) / count);
    TrackRange(s, minimum, maximum);
    return s;
}

void GenerateFractalHeights(int levels, int32_t seed, int amplitude, tMapOfSingle& map, bool cyclic, float roughness,
                            float& minimum, float& maximum, tRandomStream& random) {
    CheckMapFitsLevels(map, levels);
    auto& H = map;
    const int N = map.Side() - 1;

    SeedRandom(random, seed);
    float amp = static_cast<float>(static_cast<double>(amplitude) * kMapUnitsPerHeightUnit);
    minimum = 1e38f;
    maximum = -1e38f;

    // A random offset uniform in [-amp, amp).
    auto offset = [&amp, &random]() { return random.Random() * amp * 2 - amp; };

    if (cyclic) {
        SetIfEmpty(H[0][0], 0);
        SetIfEmpty(H[0][N], H[0][0]);
        SetIfEmpty(H[N][0], H[0][0]);
        SetIfEmpty(H[N][N], H[0][0]);
    } else {
        for (float* corner : {&H[0][0], &H[0][N], &H[N][0], &H[N][N]}) {
            // The value is drawn before the test, so a fixed corner uses up a random number just
            // as an empty one does.
            const float value = static_cast<float>(offset());
            SetIfEmpty(*corner, value);
        }
    }

    for (int level = 1; level <= levels; ++level) {
        // For N = 8 the levels use step 8, 4, 2 and half 4, 2, 1.
        const int step = RoundToInt(N / std::pow(2.0, level - 1));
        const int half = step / 2;
        // The corners had the full amplitude; level 1 already works with amp times roughness.
        amp = static_cast<float>(static_cast<double>(amp) * roughness);

        for (int x = half; x <= N - half + 1; x += step) {
            for (int y = half; y <= N - half + 1; y += step) {
                // A fixed cell skips its draw here, which shifts the random numbers of the cells
                // after it.
                if (H[x][y] != EmptyHeight) continue;
                H[x][y] = DiamondAverage(H, x, y, half, minimum, maximum);
                H[x][y] = static_cast<float>(H[x][y] + offset() * 1.4);
            }
        }

        // In a cyclic map index N repeats index 0, so it is copied below and not computed with an
        // offset of its own.
        const int lastY = cyclic ? N - 1 : N;
        for (int x = half; x <= N - half + 1; x += step) {
            for (int y = 0; y <= lastY; y += step) {
                // The offset is added to the average term by term, not as
                // offset(): the two sums round differently.
                if (H[x][y] == EmptyHeight) {
                    H[x][y] = SquareAverage(H, x, y, half, minimum, maximum);
                    H[x][y] = static_cast<float>(H[x][y] + random.Random() * amp * 2 - amp);
                }
                if (H[y][x] == EmptyHeight) {
                    H[y][x] = SquareAverage(H, y, x, half, minimum, maximum);
                    H[y][x] = static_cast<float>(H[y][x] + random.Random() * amp * 2 - amp);
                }
            }
            // Both sources were settled at y = 0. The copies must be there before the next level
            // averages over the far edges.
            if (cyclic) {
                SetIfEmpty(H[N][x], H[0][x]);
                SetIfEmpty(H[x][N], H[x][0]);
            }
        }
    }
}
