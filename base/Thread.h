#pragma once
// A worker thread with a cooperative stop request. A subclass puts its loop in
// Execute and polls Terminated(); the owner calls Start once, and Terminate
// then WaitFor before the subclass is destroyed (Execute runs on the object).

#include <atomic>
#include <thread>

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread. Starting a started thread fails.
    void Start();
    // Asks Execute to end; it returns at its next check of Terminated().
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Waits until Execute has returned. Called on the thread itself it returns
    // at once (a thread cannot wait for its own end).
    void WaitFor();
    bool Started() const { return thread_.joinable(); }

protected:
    virtual void Execute() = 0;

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
};
