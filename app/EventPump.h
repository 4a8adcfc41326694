#pragma once
// The program's message pump for long computations on the window's thread (the
// landscape build calls it between cells): it lets pending window events run,
// but at most once per interval, so that a pump call per cell costs next to
// nothing and the computation keeps nearly all of the time. It also ends the
// computation when the run is to stop (a signal came): it then throws
// ECancelled, which the computation lets pass.

#include <chrono>
#include <cstdint>
#include <functional>

class TEventPump {
public:
    explicit TEventPump(std::chrono::milliseconds interval = std::chrono::milliseconds(20));

    // Asked every few calls, before the interval is looked at: when it says
    // true, the call throws ECancelled.
    void SetStopRequested(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }

    // The hook: call it as often as convenient. Most calls only count, here
    // in the caller, so that a pump per texel costs next to nothing.
    void operator()() {
        if (++callsSinceClockRead_ < kCallsPerClockRead) return;
        RunIfDue();
    }

    // How many times pending events were actually processed.
    int64_t EventRuns() const { return eventRuns_; }

private:
    // Reads the clock and lets pending events run once the interval has passed.
    void RunIfDue();

    // The clock is read only every this many calls.
    static constexpr uint32_t kCallsPerClockRead = 64;

    std::function<bool()> stopRequested_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point lastRun_;
    uint32_t callsSinceClockRead_ = 0;
    int64_t eventRuns_ = 0;
};
