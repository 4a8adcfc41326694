#pragma once
// The system's random generator: one 32-bit linear congruential state that
// each draw advances, state := state * 134775813 + 1 (modulo 2^32). It is an
// object handed to whoever draws from it (the landscape build, then the
// scattered scenery), never a global; nothing seeds it from the clock, so a
// run that starts it at 0 draws the same numbers every time.

#include <cstdint>

class tRandomStream {
public:
    explicit tRandomStream(uint32_t state = 0) : state_(state) {}

    uint32_t State() const { return state_; }
    // Seeding sets the state directly.
    void SetState(uint32_t state) { state_ = state; }

    // Advances the state and returns it as a real in [0, 1): state * 2^-32.
    double Random();
    // Advances the state and returns an integer in 0 .. range - 1: the upper
    // 32 bits of the 64-bit product of the new state and range.
    uint32_t Random(uint32_t range);
    // Advances the state by count draws at once.
    void Skip(uint64_t count) { state_ = StateAfter(state_, count); }

    // The state after count draws from state, in a few steps: a thread can
    // take its share of a long run of draws.
    static uint32_t StateAfter(uint32_t state, uint64_t count);

private:
    uint32_t state_;
};
