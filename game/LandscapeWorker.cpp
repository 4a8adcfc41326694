#include "game/LandscapeWorker.h"

#include "landscape/TileRangeCheck.h"

#include <algorithm>
#include <exception>
#include <new>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// How much less the build thread's claim on a core weighs than the drawing
// thread's: at nice 5 the scheduler gives it about a quarter of a busy core's
// time against a thread of normal priority, so a frame that is due runs at
// once, while the build still has every core the drawing leaves idle.
constexpr int kBuildNiceness = 5;

void YieldToTheDrawing() {
#if defined(__linux__)
    // On Linux the niceness is the calling thread's own, and threads it
    // starts (the build's row threads) take it over.
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(19, current + kBuildNiceness));
#endif
}

}  // namespace

int LandscapeThreadsBesideDrawing() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores - 1);
}

TLandscapeWorker::TLandscapeWorker(const LandscapeSettings& settings, tRandomStream random, int threadCount,
                                   std::function<void()> ended)
    : settings_(settings), endedHandler_(std::move(ended)) {
    thread_ = std::jthread(
        [this, random, threadCount](std::stop_token stop) { Build(std::move(stop), random, threadCount); });
}

TLandscapeWorker::~TLandscapeWorker() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

TLandscapeBuildStatus TLandscapeWorker::Status() const {
    std::lock_guard lock(statusLock_);
    return {taskName_, progress_.load()};
}

TLandscapeBuildResult TLandscapeWorker::TakeResult() {
    if (thread_.joinable()) thread_.join();
    return std::move(result_);
}

void TLandscapeWorker::NoteProgress(const tBuildProgress& progress) {
    // Called for nearly every cell: the name is copied only when a task starts.
    if (progress.TaskSerial() != lastTaskSerial_) {
        lastTaskSerial_ = progress.TaskSerial();
        std::lock_guard lock(statusLock_);
        taskName_ = progress.TaskName();
    }
    progress_.store(progress.Progress(), std::memory_order_relaxed);
}

void TLandscapeWorker::Build(std::stop_token stop, tRandomStream random, int threadCount) {
    YieldToTheDrawing();
    tLandscapeBuildOptions options;
    options.Stop = stop;
    options.ThreadCount = threadCount;
    try {
        std::optional<tLandscapeMaps> maps = BuildLandscape(
            settings_, random, [this](const tBuildProgress& progress) { NoteProgress(progress); }, options);
        if (!maps) return;  // stopped: nobody waits for a result
        // Settings that pass every check can still raise the relief beyond what a tile holds.
        CheckTileRange(maps->HeightMap);
        result_.Maps = std::move(maps);
        result_.Random = random;
    } catch (const std::bad_alloc&) {
        result_.Error = "Not enough memory to build the landscape";
    } catch (const std::exception& error) {
        result_.Error = error.what();
    }
    if (stop.stop_requested()) return;
    ended_.store(true);
    if (endedHandler_) endedHandler_();
}
