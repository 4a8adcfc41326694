#pragma once
// The process-wide random generator: one 32-bit linear congruential state,
// 0 at program start and never seeded from the clock, so every run draws the
// same numbers.

#include <cstdint>

// Sets the state directly.
void SetRandSeed(uint32_t seed);
uint32_t RandSeed();

// Advances the state and returns it as a real in [0, 1): state * 2^-32.
double Random();
// Advances the state and returns an integer in 0 .. range - 1: the upper
// 32 bits of the 64-bit product of the new state and range.
uint32_t Random(uint32_t range);

// The numbers the process-wide generator draws from a given state, drawn
// without touching it: a thread can take its share of a long run of draws.
class tRandomStream {
public:
    explicit tRandomStream(uint32_t state) : state_(state) {}
    // The state after count draws from state, in a few steps.
    static uint32_t StateAfter(uint32_t state, uint64_t count);
    // The next real in [0, 1), as Random() would draw it.
    double Next();
    uint32_t State() const { return state_; }

private:
    uint32_t state_;
};
