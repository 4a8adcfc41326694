#pragma once
// A landscape built on a thread of its own while the program goes on drawing
// the one it shows. The worker starts its build at once; the host asks for
// its progress as often as it likes, is told on the build's thread when the
// build has ended, and then takes the maps over on its own thread. Destroying
// the worker stops the build at its next row and waits for its thread.

#include "base/Random.h"
#include "landscape/LandscapeBuild.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// What a running build is doing.
struct TLandscapeBuildStatus {
    std::string TaskName;
    int Progress = 0;  // percentage of the task
};

// What a build that ran to its end made.
struct TLandscapeBuildResult {
    // The maps; none when the build failed.
    std::optional<tLandscapeMaps> Maps;
    // Where the build's draws left the random stream it was given.
    tRandomStream Random;
    // Why the build failed.
    std::string Error;
};

// Threads for a build beside the drawing: one core is left to the drawing
// thread (and the rasteriser's threads), at least one thread builds.
int LandscapeThreadsBesideDrawing();

class TLandscapeWorker {
public:
    // Builds settings from random (a copy: the caller's stream is left as it
    // is) with threadCount threads, at a lower scheduling priority than the
    // drawing. ended runs on the build's thread once the result is ready; not
    // when the build was stopped.
    TLandscapeWorker(const LandscapeSettings& settings, tRandomStream random, int threadCount,
                     std::function<void()> ended);
    ~TLandscapeWorker();
    TLandscapeWorker(const TLandscapeWorker&) = delete;
    TLandscapeWorker& operator=(const TLandscapeWorker&) = delete;

    const LandscapeSettings& Settings() const { return settings_; }
    TLandscapeBuildStatus Status() const;
    // Whether the result is ready.
    bool Ended() const { return ended_.load(); }
    // The result; only once Ended.
    TLandscapeBuildResult TakeResult();

private:
    void Build(std::stop_token stop, tRandomStream random, int threadCount);
    void NoteProgress(const tBuildProgress& progress);

    const LandscapeSettings settings_;
    std::function<void()> endedHandler_;
    mutable std::mutex statusLock_;
    std::string taskName_;
    std::atomic<int> progress_{0};
    unsigned lastTaskSerial_ = 0;  // the build thread's own
    std::atomic<bool> ended_{false};
    TLandscapeBuildResult result_;
    // Last: it starts when everything above exists, and stops first.
    std::jthread thread_;
};
