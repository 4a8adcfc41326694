// The normal and light steps on fields of 5 x 5 cells, against values worked
// out by hand.

#include <gtest/gtest.h>

#include <cmath>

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
