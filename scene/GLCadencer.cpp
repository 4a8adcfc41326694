/*
 * Turns clock readings into frame steps for a world and a callback. Progress derives the new time,
 * subtracts the previous one and passes the difference to the scene first, then to OnProgress.
 * Enabling takes a new origin from the clock, so time spent disabled never shows up as one huge
 * step.
 */
#include "scene/GLCadencer.h"

#include <chrono>
#include <thread>

#include "base/Exceptions.h"
#include "scene/GLWorld.h"

TGLCadencer::TGLCadencer() : clock_(SteadyClockSeconds) {}

void TGLCadencer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
        originTime_ = clock_();
        currentTime_ = 0;
        ticks_ = 0;
    }
}

void TGLCadencer::SetFixedDeltaTime(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(seconds >= 0)) throw Exception("The frame clock's fixed step must be 0 or more seconds");
    fixedDeltaTime_ = seconds;
}

void TGLCadencer::SetClock(TClock clock) {
    clock_ = clock ? std::move(clock) : TClock(SteadyClockSeconds);
    originTime_ = clock_();
    currentTime_ = 0;
}

void TGLCadencer::Progress() {
    if (!enabled_) return;
    VELDT_ASSERT_MSG(!inProgress_, "A frame of the frame clock started inside another");
    // Clears the flag even when the scene or the callback throws; otherwise the next tick would
    // fail the check above.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inProgress_};
    inProgress_ = true;

    if (sleepLength_ == 0) std::this_thread::yield();
    else if (sleepLength_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepLength_));
    // A fixed step multiplies rather than adds, so that the time of tick n is
    // the same whatever the steps before it rounded to.
    const double newTime =
        fixedDeltaTime_ > 0 ? static_cast<double>(ticks_ + 1) * fixedDeltaTime_ : clock_() - originTime_;
    const double deltaTime = newTime - currentTime_;
    currentTime_ = newTime;
    if (deltaTime == 0) return;
    // Counted before the callbacks, so TicksDone read inside them includes the current tick.
    ++ticks_;
    if (scene_) scene_->Progress(deltaTime, newTime);
    if (OnProgress) OnProgress(*this, deltaTime, newTime);
}
