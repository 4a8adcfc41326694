// The normal and light steps on fields of 5 x 5 cells, against values worked
// out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "base/Exceptions.h"
#include "landscape/LandscapeSteps.h"

namespace {

constexpr float kRootHalf = 0.70710678f;

// A 5 x 5 field (MapSize 4) rising along the first map index by one height
// unit (128 map units) a cell.
tMapOfSingle Slope() {
    tMapOfSingle heights(5, 0.0f);
    for (int x = 0; x <= 4; ++x) {
        for (int y = 0; y <= 4; ++y) heights[x][y] = 128.0f * x;
    }
    return heights;
}

void ExpectVector(const TVector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
    EXPECT_EQ(v.w, 0.0f);
}

}  // namespace

// Inside the slope the four edges are E (1, 1, 0), W (-1, -1, 0), S (0, 0, 1)
// and N (0, 0, -1): each cross product is (-1, 1, 0), so the normal is
// (-1, 1, 0) / sqrt 2. On the clamped low edge W is (-1, 0, 0): two of the
// products turn into (0, 1, 0), and the mean is (-1/(2 sqrt 2), 1/2 + 1/(2 sqrt 2), 0).
TEST(NormalMapStep, ASlopeLeansItsNormalsAgainstTheRise) {
    tBuildProgress progress;
    const tMapOfVector normals = BuildNormalMap(Slope(), false, {1, 1, 1}, 1, progress);
    ASSERT_EQ(normals.Side(), 5);
    for (int y = 0; y <= 4; ++y) {
        for (int x = 1; x <= 3; ++x) ExpectVector(normals[x][y], -kRootHalf, kRootHalf, 0);
        ExpectVector(normals[0][y], -kRootHalf / 2, 0.5f + kRootHalf / 2, 0);
        ExpectVector(normals[4][y], -kRootHalf / 2, 0.5f + kRootHalf / 2, 0);
    }
    EXPECT_EQ(progress.TaskName(), "Normal computation");
    EXPECT_EQ(progress.Progress(), 100);
}

// Light from straight above: each cell is lit by the y of its normal, and a
// texture scale of 2 gives every cell a block of 2 x 2 texels.
TEST(LightMapStep, EachCellIsLitByItsNormalOverItsBlock) {
    tBuildProgress progress;
    const tMapOfVector normals = BuildNormalMap(Slope(), false, {1, 1, 1}, 1, progress);
    const tMapOfSingle cells = DiffuseLight(normals, VectorMake(0, -3, 0, 0), 1, progress);
    EXPECT_NEAR(cells[2][2], kRootHalf, 1e-6);
    EXPECT_NEAR(cells[0][2], 0.5f + kRootHalf / 2, 1e-6);
    // The light from below lights the same.
    EXPECT_EQ(DiffuseLight(normals, VectorMake(0, 1, 0, 0), 1, progress), cells);

    const tMapOfSingle light = SpreadCellLight(cells, 2, 1);
    ASSERT_EQ(light.Side(), 10);
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) ASSERT_EQ(light[a][b], cells[a / 2][b / 2]) << a << "," << b;
    }
    EXPECT_THROW(SpreadCellLight(cells, 0, 1), Exception);
    const tMapOfSingle uniform = FillLightMap(4, 3);
    ASSERT_EQ(uniform.Side(), 15);
    for (float v : uniform.Cells()) ASSERT_EQ(v, 1.0f);
}

// A wall of 1000 map units on column 3; light travelling towards -x and down
// at 45 degrees, so towards the light (1, 1, 0) / sqrt 2, in map axes
// (0.707 cells, 90.5 map units) a step. Rays run for k = 2 .. Round(5.6) = 6:
// from column 2 the ray at k = 2 reads column Round(3.41) = 3, whose 1000
// stands above 181; from column 1 it meets the wall at k = 3, from column 0
// at k = 4. The wall and the cells behind it stay lit, unless the map tiles:
// then the ray from column 4 meets the wall's next copy at k = 4 (7 wraps to 3).
TEST(ShadowStep, AWallShadowsTheCellsBeforeItAndWrapsOnlyWhenCyclic) {
    tMapOfSingle heights(5, 0.0f);
    for (int y = 0; y <= 4; ++y) heights[3][y] = 1000;
    for (bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "clamped");
        tMapOfSingle light(5, 0.5f);
        tBuildProgress progress;
        CastShadows(light, heights, cyclic, VectorMake(-1, -1, 0, 0), {1, 1, 1}, 1, 1, progress);
        for (int y = 0; y <= 4; ++y) {
            for (int x = 0; x <= 2; ++x) EXPECT_EQ(light[x][y], 0.0f) << x << "," << y;
            EXPECT_EQ(light[3][y], 0.5f) << y;
            EXPECT_EQ(light[4][y], cyclic ? 0.0f : 0.5f) << y;
        }
    }
}

// One pass over a 4 x 4 light map (texture scale 2) with a single lit texel:
// the inner texels are smoothed in order, each seeing those before it.
TEST(LightSmoothingStep, OnePassFeedsEachTexelTheOnesBeforeIt) {
    const double sum = 8.828454249752510253;
    const double d = 0.70711356f;
    tMapOfSingle light(4, 0.0f);
    light[1][1] = static_cast<float>(sum);
    light[0][0] = 4;  // a border texel: read, never changed
    tBuildProgress progress;
    SmoothLightMap(light, 2, 1, progress);
    const double l11 = (4 * d + sum * 2) / sum;
    const double l21 = l11 / sum;
    const double l12 = (l11 + l21 * d) / sum;
    const double l22 = (l11 * d + l21 + l12) / sum;
    EXPECT_FLOAT_EQ(light[1][1], static_cast<float>(l11));
    EXPECT_FLOAT_EQ(light[2][1], static_cast<float>(l21));
    EXPECT_FLOAT_EQ(light[1][2], static_cast<float>(l12));
    EXPECT_FLOAT_EQ(light[2][2], static_cast<float>(l22));
    EXPECT_EQ(light[0][0], 4.0f);
    EXPECT_EQ(light[3][3], 0.0f);
    EXPECT_EQ(progress.Progress(), 50);

    // A texture scale of 1 makes no pass.
    tMapOfSingle once = light;
    SmoothLightMap(once, 1, 1, progress);
    EXPECT_EQ(once, light);
}

namespace {

// A rough field of side cells, heights from -1024 to 1016 from a small integer hash.
tMapOfSingle RoughField(int side, int seed) {
    tMapOfSingle heights(side, 0.0f);
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (float& h : heights.Cells()) {
        state = state * 1664525u + 1013904223u;
        h = static_cast<float>(state >> 24) * 8 - 1024;
    }
    return heights;
}

// The shadows marched to the end of every ray, as the steps describe them.
void PlainShadows(tMapOfSingle& cellLight, const tMapOfSingle& heights, bool cyclic, const TVector& towardsLight) {
    const int n = heights.Side() - 1;
    const int rayLength = static_cast<int>(std::nearbyint(n * 1.4));
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            if (!(cellLight[i][j] > 0)) continue;
            const TVector origin = VectorMake(static_cast<float>(i), heights[i][j], static_cast<float>(j));
            for (int k = 2; k <= rayLength; ++k) {
                const TVector p = origin + towardsLight * static_cast<float>(k);
                if (InterpolatedMapHeight(heights, cyclic, std::nearbyint(p.x), std::nearbyint(p.z)) > p.y) {
                    cellLight[i][j] = 0;
                    break;
                }
            }
        }
    }
}

// The smoothing texel after texel, as the steps describe it.
void PlainSmoothing(tMapOfSingle& light, int textureScale) {
    const int high = light.Side() - 1;
    for (int pass = 1; pass < textureScale; ++pass) {
        for (int b = 1; b < high; ++b) {
            for (int a = 1; a < high; ++a) {
                float s = 0;
                for (const tNeighbour& k : Neighbours)
                    s = static_cast<float>(s + static_cast<double>(light[a + k.dx][b + k.dy]) * k.weight);
                light[a][b] = static_cast<float>(s / 8.828454249752510253);
            }
        }
    }
}

tMapOfSingle Transposed(tMapOfSingle map) {
    Transpose(map);
    return map;
}

}  // namespace

// Rays rising over a rough field stop once above its highest point; the
// cells they shadow are those of rays marched to their end, with the field
// wrapping or clamped, rays that leave the map far behind (a long step
// along the second index) and rays that rise slowly or not at all.
TEST(ShadowStep, RisingRaysShadowWhatRaysMarchedToTheirEndShadow) {
    const tMapOfSingle heights = RoughField(41, 3);
    for (bool cyclic : {true, false}) {
        for (const TVector& direction : {VectorMake(1, -0.6f, -1, 0), VectorMake(-0.3f, -0.02f, 1, 0),
                                         VectorMake(1, 0, 0.5f, 0), VectorMake(1, 0.5f, 1, 0)}) {
            for (const TAffineVector& scale : {AffineVectorMake(1, 1, 1), AffineVectorMake(1, 1, 16)}) {
                SCOPED_TRACE(testing::Message() << "cyclic " << cyclic << ", direction " << direction.x << ","
                                                << direction.y << "," << direction.z << ", scale z " << scale.z);
                tMapOfSingle light(41, 0.5f);
                light[7][9] = 0;  // a dark cell casts no ray
                tMapOfSingle expected = light;
                TVector towards = VectorMake(VectorNormalize(AffineVectorMake(direction)), 0) * -1.0f;
                towards.x = scale.x * towards.x;
                towards.y = towards.y * 128 / scale.y;
                towards.z = scale.z * towards.z;
                PlainShadows(expected, heights, cyclic, towards);
                for (int threads : {1, 3}) {
                    tMapOfSingle cast = light;
                    tBuildProgress progress;
                    CastShadows(cast, heights, cyclic, direction, scale, 1, threads, progress);
                    EXPECT_EQ(cast, expected) << threads << " threads";
                }
            }
        }
    }
}

// The smoothing's rows overlap, on one thread and on several: every texel
// still gets what the plain sweep gives it, whichever layout holds the map.
TEST(LightSmoothingStep, EveryTexelAsInThePlainSweepInEitherLayout) {
    for (int side : {3, 20, 37, 70}) {
        const tMapOfSingle light = RoughField(side, side);
        for (int scale : {2, 4}) {
            tMapOfSingle expected = light;
            PlainSmoothing(expected, scale);
            for (int threads : {1, 2, 5}) {
                SCOPED_TRACE(testing::Message()
                             << "side " << side << ", scale " << scale << ", " << threads << " threads");
                tBuildProgress progress;
                tMapOfSingle byColumns = light;
                SmoothLightMap(byColumns, scale, threads, progress);
                EXPECT_EQ(byColumns, expected);
                tMapOfSingle byRows = Transposed(light);
                SmoothLightMap(byRows, scale, threads, progress, tLightMapLayout::ByRows);
                EXPECT_EQ(Transposed(byRows), expected);
            }
        }
    }
}

TEST(LightMapStep, SpreadByRowsIsSpreadByColumnsTransposed) {
    const tMapOfSingle cells = RoughField(9, 1);
    for (int scale : {1, 3, 4}) {
        for (int threads : {1, 3}) {
            EXPECT_EQ(SpreadCellLight(cells, scale, threads, tLightMapLayout::ByRows),
                      Transposed(SpreadCellLight(cells, scale, threads)))
                << scale << ", " << threads << " threads";
        }
    }
}

// Sides below, at and past the transposition's blocks.
TEST(MapTransposition, EntryXYBecomesEntryYX) {
    for (int side : {0, 1, 2, 31, 32, 33, 70}) {
        tMapOfSingle map(side, 0.0f);
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y) map[x][y] = static_cast<float>(x * 1000 + y);
        Transpose(map);
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y) ASSERT_EQ(map[y][x], static_cast<float>(x * 1000 + y)) << side;
    }
}
