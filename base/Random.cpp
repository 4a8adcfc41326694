#include "base/Random.h"

namespace {

constexpr uint32_t kMultiplier = 134775813u;
constexpr uint32_t kIncrement = 1u;

// One draw of the generator; wraps modulo 2^32.
uint32_t Step(uint32_t s) { return s * kMultiplier + kIncrement; }

}  // namespace

double tRandomStream::Random() {
    state_ = Step(state_);
    return state_ * (1.0 / 4294967296.0);
}

uint32_t tRandomStream::Random(uint32_t range) {
    state_ = Step(state_);
    return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
}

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
