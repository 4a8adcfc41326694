#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Random.h"
#include "base/VectorGeometry.h"
#include "models/TargetBlend.h"

namespace {

constexpr float kMarker = -12345.0f;

// The tests' own random numbers.
tRandomStream numbers(31415);

float Uniform(double low, double high) { return static_cast<float>(low + numbers.Random() * (high - low)); }

// count vectors of three floats: mostly ordinary ones, with a share of
// zeros, subnormals, huge components (whose squares overflow) and NaNs.
std::vector<float> RandomVectors(int count) {
    const float special[] = {0.0f, -0.0f, 1e-40f, -3e-39f, 3e30f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> v(static_cast<size_t>(3 * count));
    for (float& f : v) f = numbers.Random(8) == 0 ? special[numbers.Random(6)] : Uniform(-2, 2);
    return v;
}

// The bits of every float, every NaN as one: which NaN an operation on a NaN
// gives depends on the order of its operands, which the compiler may choose.
std::vector<uint32_t> Bits(const std::vector<float>& v) {
    std::vector<uint32_t> bits;
    for (float f : v) bits.push_back(f != f ? 0x7FC00000u : std::bit_cast<uint32_t>(f));
    return bits;
}

// The blend as its rule reads: every float on its own, each normal through
// VectorNormalize. Past the count the outputs keep the marker.
void PlainBlend(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out, int count, float t,
                bool normalise) {
    for (int i = 0; i < count; ++i) {
        TAffineVector p;
        for (int k = 0; k < 3; ++k) p[k] = a[3 * i + k] + (b[3 * i + k] - a[3 * i + k]) * t;
        if (normalise) p = VectorNormalize(p);
        for (int k = 0; k < 3; ++k) out[3 * i + k] = p[k];
    }
}

}  // namespace

// Every width the processor has, on counts around each block size (vertices
// and normals apart, as a mesh may have either without the other), random
// targets with special values, and normals that cancel half way: the same
// floats as the plain rule, to the bit, and nothing written past the count.
TEST(TargetBlend, EveryWidthGivesThePlainBlendToTheBit) {
    const std::vector<std::pair<int, int>> counts = {{0, 0},  {1, 1},   {3, 3},   {4, 4},   {7, 7},   {8, 8},
                                                     {9, 9},  {15, 15}, {16, 16}, {17, 17}, {33, 33}, {100, 100},
                                                     {20, 0}, {0, 20},  {5, 40},  {40, 5},  {16, 31}, {47, 17}};
    numbers.SetState(31415);
    for (TBlendWidth width : {TBlendWidth::Four, TBlendWidth::Eight, TBlendWidth::Sixteen}) {
        if (!HasBlendWidth(width)) continue;
        for (const auto& [vertexCount, normalCount] : counts) {
            for (float t : {0.25f, 0.5f, 0.1f, 0.9f, 1.7f}) {
                SCOPED_TRACE("width " + std::to_string(static_cast<int>(width)) + ", " + std::to_string(vertexCount) +
                             " vertices, " + std::to_string(normalCount) + " normals, t " + std::to_string(t));
                const std::vector<float> vertices1 = RandomVectors(vertexCount), vertices2 = RandomVectors(vertexCount);
                const std::vector<float> normals1 = RandomVectors(normalCount);
                std::vector<float> normals2 = RandomVectors(normalCount);
                // Every fifth normal turns into its opposite: half way it has no length.
                for (int i = 0; i < normalCount; i += 5)
                    for (int k = 0; k < 3; ++k) normals2[3 * i + k] = -normals1[3 * i + k];
                const size_t slack = 48;  // floats past the end that must stay untouched
                std::vector<float> vertices(3 * vertexCount + slack, kMarker),
                    normals(3 * normalCount + slack, kMarker);
                TTargetBlend blend;
                blend.vertices = vertices.data();
                blend.vertices1 = vertices1.data();
                blend.vertices2 = vertices2.data();
                blend.vertexCount = vertexCount;
                blend.normals = normals.data();
                blend.normals1 = normals1.data();
                blend.normals2 = normals2.data();
                blend.normalCount = normalCount;
                blend.t = t;
                BlendTargets(blend, width);

                std::vector<float> expectedVertices(vertices.size(), kMarker), expectedNormals(normals.size(), kMarker);
                PlainBlend(vertices1, vertices2, expectedVertices, vertexCount, t, false);
                PlainBlend(normals1, normals2, expectedNormals, normalCount, t, true);
                EXPECT_EQ(Bits(vertices), Bits(expectedVertices));
                EXPECT_EQ(Bits(normals), Bits(expectedNormals));
            }
        }
    }
}

TEST(TargetBlend, TheWidestWidthIsOneTheProcessorHas) {
    EXPECT_TRUE(HasBlendWidth(TBlendWidth::Four));
    EXPECT_TRUE(HasBlendWidth(WidestBlendWidth()));
    if (HasBlendWidth(TBlendWidth::Sixteen)) {
        EXPECT_EQ(WidestBlendWidth(), TBlendWidth::Sixteen);
    }
}
