#include "base/Random.h"

namespace {

constexpr uint32_t kMultiplier = 134775813u;
constexpr uint32_t kIncrement = 1u;

uint32_t state = 0;

// One draw of the generator; wraps modulo 2^32.
uint32_t Step(uint32_t s) { return s * kMultiplier + kIncrement; }

// A state as a number in [0, 1).
double ToUnit(uint32_t s) { return s * (1.0 / 4294967296.0); }

uint32_t NextState() { return state = Step(state); }

}  // namespace

void SetRandSeed(uint32_t seed) { state = seed; }

uint32_t RandSeed() { return state; }

double Random() { return ToUnit(NextState()); }

uint32_t Random(uint32_t range) { return static_cast<uint32_t>((static_cast<uint64_t>(NextState()) * range) >> 32); }

uint32_t tRandomStream::StateAfter(uint32_t state, uint64_t count) {
    // One draw maps s to m s + c; 2^k draws compose that map with itself.
    uint32_t m = kMultiplier;
    uint32_t c = kIncrement;
    for (; count > 0; count >>= 1) {
        if (count & 1) state = state * m + c;
        c = c * m + c;
        m = m * m;
    }
    return state;
}

double tRandomStream::Next() {
    state_ = Step(state_);
    return ToUnit(state_);
}
