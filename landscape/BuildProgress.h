#pragma once
// What a landscape build tells its host while it runs, and how the host stops
// it. The steps name their task and report a percentage; between cells they
// run the host's hook (the host handles its pending events, shows progress),
// and between rows they look whether the host asked the build to stop.

#include <functional>
#include <stop_token>
#include <string>

#include "base/Rounding.h"

class tBuildProgress;

// The host's hook: run on the build's calling thread, between the cells of
// the long steps and as each task starts.
using tBuildHook = std::function<void(const tBuildProgress& progress)>;

// Thrown by a step when the host asked the build to stop; the build catches
// it and returns nothing.
struct tBuildCancelled {};

class tBuildProgress {
public:
    tBuildProgress() = default;
    tBuildProgress(tBuildHook hook, std::stop_token stop) : hook_(std::move(hook)), stop_(std::move(stop)) {}

    // The running step's text.
    const std::string& TaskName() const { return taskName_; }
    // Percentage of the running step.
    int Progress() const { return progress_; }
    // Changes whenever a task starts: a hook called for nearly every cell can
    // tell a new task by it without comparing names.
    unsigned TaskSerial() const { return taskSerial_; }

    // A step names its task; this is also a point where the build may stop.
    void StartTask(const std::string& name, int progress) {
        taskName_ = name;
        progress_ = progress;
        ++taskSerial_;
        ThrowIfStopped();
    }
    void SetProgress(int progress) { progress_ = progress; }
    // Progress Round(100 k / n) at the start of row k of n; the build may stop here.
    void StartRow(int k, int n) {
        progress_ = RoundToInt(100.0 * k / n);
        ThrowIfStopped();
    }
    // Runs the host's hook; the build may stop here.
    void Pump() {
        if (hook_) hook_(*this);
        ThrowIfStopped();
    }
    // Throws tBuildCancelled when the host asked the build to stop.
    void ThrowIfStopped() const {
        if (stop_.stop_requested()) throw tBuildCancelled{};
    }

private:
    tBuildHook hook_;
    std::stop_token stop_;
    std::string taskName_;
    int progress_ = 0;
    unsigned taskSerial_ = 0;
};
