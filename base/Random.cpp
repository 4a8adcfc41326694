#include "base/Random.h"

namespace {

uint32_t state = 0;

uint32_t NextState() {
    state = state * 134775813u + 1u;  // wraps modulo 2^32
    return state;
}

}  // namespace

void SetRandSeed(uint32_t seed) { state = seed; }

uint32_t RandSeed() { return state; }

double Random() { return NextState() * (1.0 / 4294967296.0); }

uint32_t Random(uint32_t range) { return static_cast<uint32_t>((static_cast<uint64_t>(NextState()) * range) >> 32); }
