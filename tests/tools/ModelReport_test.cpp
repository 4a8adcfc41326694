// The model inspector's JSON: floats read back as the same singles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "tools/model_tool/ModelReport.h"

TEST(ModelReport, FloatsReadBackAsTheSameSingles) {
    // The set includes 16777217, which a single rounds to 16777216, the smallest denormal and the
    // largest finite value.
    const float values[] = {0.1f, -0.25f, 1.0f / 3, 16777217.0f, 1e-38f, 1.4e-45f, -0.0f, 3.4028235e38f, 123.456f};
    for (const float value : values) {
        const std::string text = JsonFloat(value).dump();
        const float back = std::strtof(text.c_str(), nullptr);
        EXPECT_EQ(back, value) << text;
        // Negative zero equals zero, so only the sign bit shows whether the minus survived.
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
        EXPECT_LE(text.size(), 16u) << "shortest form expected: " << text;
    }
    // JSON has no number for these, so null stands in.
    EXPECT_TRUE(JsonFloat(std::numeric_limits<float>::quiet_NaN()).is_null());
    EXPECT_TRUE(JsonFloat(std::numeric_limits<float>::infinity()).is_null());
}
