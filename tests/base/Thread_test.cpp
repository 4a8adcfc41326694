#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sleeps in passes of the given length until asked to stop, like an idle
// worker, checking only after each pass; counts its passes.
class TSleepingThread : public TThread {
public:
    explicit TSleepingThread(std::chrono::milliseconds pass) : pass_(pass) {}
    ~TSleepingThread() override {
        Terminate();
        WaitFor();
    }
    std::atomic<int> Passes{0};
    std::atomic<bool> Sleeping{false};

protected:
    void Execute() override {
        do {
            Sleeping = true;
            SleepUnlessTerminated(pass_);
            ++Passes;
        } while (!Terminated());
    }

private:
    std::chrono::milliseconds pass_;
};

}  // namespace

TEST(Thread, TerminateWakesASleepingThread) {
    // A minute's sleep: if Terminate did not end it, the wait below would
    // last the whole minute.
    TSleepingThread thread(60s);
    thread.Start();
    while (!thread.Sleeping.load()) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);  // well into its sleep
    const Clock::time_point asked = Clock::now();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_LT(Clock::now() - asked, 30s);
    EXPECT_EQ(thread.Passes.load(), 1);
}

TEST(Thread, ASleepBegunAfterTerminateEndsAtOnce) {
    TSleepingThread thread(60s);
    thread.Terminate();
    thread.Start();
    const Clock::time_point started = Clock::now();
    thread.WaitFor();
    EXPECT_LT(Clock::now() - started, 30s);
    EXPECT_EQ(thread.Passes.load(), 1);
}

TEST(Thread, WithoutTerminateASleepLastsItsWholeLength) {
    TSleepingThread thread(20ms);
    const Clock::time_point started = Clock::now();
    thread.Start();
    while (thread.Passes.load() < 3) std::this_thread::yield();
    EXPECT_GE(Clock::now() - started, 60ms);
}
