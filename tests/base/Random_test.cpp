/*
 * Checks the random stream against its recurrence, in which the next state is state * 134775813 +
 * 1 modulo 2^32. A draw first advances the state and then derives its result from the new one: a
 * real draw divides it by 2^32, an integer draw scales it to the range. Setting the state
 * therefore replays the same draws, and a later state can be computed from a seed and a count
 * without drawing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/Random.h"

namespace {

// The generator's rule, written out independently of the implementation.
uint32_t NextState(uint32_t state) {
    // The product stays below 2^60, so 64 bits hold it whole before the mask reduces it modulo
    // 2^32.
    return static_cast<uint32_t>((static_cast<uint64_t>(state) * 134775813u + 1u) & 0xFFFFFFFFu);
}

}  // namespace

TEST(Random, RealDrawsFromStateZeroFollowTheRecurrence) {
    tRandomStream random;
    uint32_t state = 0;
    for (int i = 0; i < 5; ++i) {
        state = NextState(state);
        EXPECT_DOUBLE_EQ(random.Random(), state / 4294967296.0) << "draw " << i;
        EXPECT_EQ(random.State(), state);
    }
    // The first two states from 0 are 1 and 134775814.
    random.SetState(0);
    EXPECT_DOUBLE_EQ(random.Random(), 1.0 / 4294967296.0);
    EXPECT_DOUBLE_EQ(random.Random(), 134775814.0 / 4294967296.0);
}

TEST(Random, IntegerDrawIsTheUpperHalfOfTheProduct) {
    tRandomStream random;
    uint32_t state = 0;
    const uint32_t ranges[] = {1, 2, 10, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t range : ranges) {
        state = NextState(state);
        // The state is below 2^32, so the shifted product is below the range. On the third pass
        // the state is 3698175007 and the range 10: 36981750070 / 2^32 is 8.6, which gives 8.
        const uint32_t expected = static_cast<uint32_t>((static_cast<uint64_t>(state) * range) >> 32);
        const uint32_t drawn = random.Random(range);
        EXPECT_EQ(drawn, expected) << "range " << range;
        EXPECT_LT(drawn, range);
    }
}

TEST(Random, StateWrapsModulo2To32) {
    tRandomStream random(0xFFFFFFFFu);
    random.Random();
    EXPECT_EQ(random.State(), NextState(0xFFFFFFFFu));
    // 0xFFFFFFFF acts as -1 modulo 2^32, so the next state is 1 - 134775813, which wraps to
    // 4160191484.
    EXPECT_EQ(random.State(), static_cast<uint32_t>(0xFFFFFFFFull * 134775813ull + 1ull));
}

TEST(Random, SeedingSetsTheStateSoDrawsRepeat) {
    tRandomStream random(12345);
    const double a = random.Random(), b = random.Random();
    random.SetState(12345);
    EXPECT_EQ(random.Random(), a);
    EXPECT_EQ(random.Random(), b);
}

TEST(Random, TwoStreamsDrawIndependently) {
    tRandomStream first(5), second(5);
    const double a = first.Random();
    first.Random();
    EXPECT_EQ(second.Random(), a);
    EXPECT_EQ(second.State(), NextState(5));
}

TEST(RandomStream, JumpsToAnyLaterState) {
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        tRandomStream stream(seed);
        std::vector<uint32_t> states{seed};
        for (int k = 0; k < 5000; ++k) {
            stream.Random();
            states.push_back(stream.State());
        }
        tRandomStream skipped(seed);
        skipped.Skip(5000);
        EXPECT_EQ(skipped.State(), stream.State());
        // states[k] is the state after k draws and states[0] the seed itself, so a count of 5000
        // reaches the last of the 5001 entries.
        for (uint64_t count : {0u, 1u, 2u, 3u, 64u, 1000u, 4095u, 5000u})
            EXPECT_EQ(tRandomStream::StateAfter(seed, count), states[count]) << "seed " << seed << ", " << count;
    }
    // The generator's period is 2^32: that many draws come back to the start.
    EXPECT_EQ(tRandomStream::StateAfter(77, uint64_t{1} << 32), 77u);
    // The count must be 64 bits wide to go past the period; only its remainder modulo 2^32
    // matters.
    EXPECT_EQ(tRandomStream::StateAfter(77, (uint64_t{1} << 32) + 3), tRandomStream::StateAfter(77, 3));
}
