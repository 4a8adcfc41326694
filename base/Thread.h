#pragma once
// A worker thread with a cooperative stop request. A subclass puts its loop in
// Execute and polls Terminated(); the owner calls Start once, and Terminate
// then WaitFor before the subclass is destroyed (Execute runs on the object).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread. Starting a started thread fails.
    void Start();
    // Asks Execute to end; it returns at its next check of Terminated(), and
    // a SleepUnlessTerminated under way ends at once.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits until Execute has returned. Called on the thread itself it returns
    // at once (a thread cannot wait for its own end).
    void WaitFor();

protected:
    virtual void Execute() = 0;
    // Sleeps for duration, or until Terminate is called if that comes first,
    // so that an owner waiting for the end of an idle thread does not wait
    // out its sleep.
    void SleepUnlessTerminated(std::chrono::milliseconds duration);

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::mutex wakeLock_;
    std::condition_variable wake_;
};
