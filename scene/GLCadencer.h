#pragma once
// The frame clock. The host calls Progress as often as it can (from its event
// loop, between its window events: a frame never runs window events, so no
// frame starts inside another); each call is one tick:
//   sleep SleepLength ms (0 yields; negative does not sleep),
//   newTime := the clock's time since the cadencer was enabled, deltaTime :=
//   newTime - the previous newTime, and if deltaTime != 0:
//   advance every object of the world by deltaTime (children first, last child
//   first, then the object), then call OnProgress(sender, deltaTime, newTime).

#include <functional>

class TGLWorld;

class TGLCadencer {
public:
    using TClock = std::function<double()>;  // seconds, monotonic

    TGLCadencer();

    TGLWorld* Scene() const { return scene_; }
    void SetScene(TGLWorld* scene) { scene_ = scene; }
    // Enabling restarts the time at 0.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int SleepLength() const { return sleepLength_; }
    void SetSleepLength(int milliseconds) { sleepLength_ = milliseconds; }
    // The newTime of the last tick.
    double CurrentTime() const { return currentTime_; }
    // Ticks since the cadencer was enabled that advanced the time.
    long long TicksDone() const { return ticks_; }

    // A fixed step in seconds: each tick advances the time by exactly this much
    // instead of by the clock's time since the last tick, so that a run can be
    // repeated frame for frame. 0 (the default) follows the clock.
    double FixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double seconds);

    // One tick; nothing while not enabled. A tick started from inside a tick
    // fails an internal check.
    void Progress();

    std::function<void(TGLCadencer& sender, double deltaTime, double newTime)> OnProgress;

    // Replaces the clock (tests); the time restarts at 0.
    void SetClock(TClock clock);

private:
    TGLWorld* scene_ = nullptr;
    bool enabled_ = false;
    int sleepLength_ = 0;
    TClock clock_;
    double originTime_ = 0;
    double currentTime_ = 0;
    double fixedDeltaTime_ = 0;
    long long ticks_ = 0;
    bool inProgress_ = false;
};
