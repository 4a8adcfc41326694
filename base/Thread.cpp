#include "base/Thread.h"

#include "base/Exceptions.h"

TThread::~TThread() {
    Terminate();
    // Freed by its own Execute: the thread is ending anyway and cannot join itself.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    WaitFor();
}

void TThread::Start() {
    if (thread_.joinable()) throw Exception("Thread already started");
    thread_ = std::thread([this] { Execute(); });
}

void TThread::Terminate() {
    {
        // Under the lock, so that a sleeper cannot check the flag, miss the
        // notification and sleep on.
        std::lock_guard lock(wakeLock_);
        terminated_.store(true);
    }
    wake_.notify_all();
}

void TThread::SleepUnlessTerminated(std::chrono::milliseconds duration) {
    std::unique_lock lock(wakeLock_);
    wake_.wait_for(lock, duration, [this] { return terminated_.load(); });
}

void TThread::WaitFor() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}
