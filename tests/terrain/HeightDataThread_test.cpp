// The preparation thread of a tile source. Run these under ThreadSanitizer too
// (a build with -DVELDT_SANITIZER=thread).

#include "terrain/GLHeightData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "HeightDataFixtures.h"
#include "base/Exceptions.h"

using T = THeightSampleType;
using S = THeightDataState;

namespace {

float Plane(int32_t x, int32_t y) { return 2.0f * x - 5.0f * y; }

// Waits (without asserting on time) until condition holds or a generous limit passes.
template <class F>
bool Eventually(F condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The threads of this process now, as the kernel lists them.
int ThreadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Requests every position of a 8 x 8 grid of tiles, starting at a different one per requester.
void RequestGrid(TFunctionHDS& source, int start, std::vector<THeightData*>& got) {
    for (int k = 0; k < 64; ++k) {
        const int i = (start + k * 13) % 64;
        const int32_t left = (i % 8) * 16 - 64, top = (i / 8) * 16;
        THeightData* tile = source.Request(left, top, 17, T::Int16);
        // Ready before it is returned, and its samples (converted to Int16) already valid.
        EXPECT_EQ(tile->State(), S::Ready);
        EXPECT_EQ(tile->SampleType(), T::Int16);
        EXPECT_EQ(tile->Int16Height(16, 3), Plane(left + 16, top + 3));
        got.push_back(tile);
    }
}

TEST(HeightDataSourceThread, PreparesRequestedTilesFromTwoThreadsOnceEach) {
    std::vector<THeightData*> first, second;
    {
        TFunctionHDS source(Plane);
        source.SetThreadBudget(3);
        std::thread a([&] { RequestGrid(source, 0, first); });
        std::thread b([&] { RequestGrid(source, 31, second); });
        a.join();
        b.join();

        // Only the source's own thread prepared tiles.
        const auto preparers = source.PreparingThreads();
        EXPECT_EQ(preparers.size(), 1u);
        EXPECT_EQ(preparers.count(a.get_id()) + preparers.count(b.get_id()), 0u);
        EXPECT_EQ(preparers.count(std::this_thread::get_id()), 0u);

        const std::vector<THeightData*> cached = source.TileList();
        EXPECT_GE(cached.size(), 64u);
        for (THeightData* tile : cached) {
            EXPECT_EQ(source.PreparationsOf(tile), 1);
            EXPECT_EQ(tile->State(), S::Ready);
        }
        // Every position is served from the cache from now on.
        for (THeightData* tile : first) {
            THeightData* again = source.Request(tile->Left(), tile->Top(), 17, T::Int16);
            EXPECT_EQ(again->Left(), tile->Left());
            EXPECT_EQ(again->Top(), tile->Top());
        }
        EXPECT_EQ(source.TileList().size(), cached.size());
    }
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(second.size(), 64u);
}

TEST(HeightDataSourceThread, TheThreadRunsOnlyWhileTheBudgetIsAboveZero) {
    const int threadsBefore = ThreadsOfThisProcess();
    TFunctionHDS source(Plane);
    EXPECT_EQ(source.Request(0, 0, 5, T::Float32)->State(), S::Ready);
    EXPECT_EQ(source.PreparingThreads(), std::set<std::thread::id>{std::this_thread::get_id()})
        << "without a budget the requester prepares";
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore) << "and no thread idles beside it";

    source.SetThreadBudget(2);
    source.SetThreadBudget(3);
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore + 1) << "one thread, however often the budget is raised";
    EXPECT_EQ(source.Request(8, 0, 5, T::Float32)->State(), S::Ready);
    EXPECT_EQ(source.PreparingThreads().size(), 2u) << "the thread prepared the second tile";

    source.SetThreadBudget(0);
    EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() == threadsBefore; })) << "the thread has ended";
    std::thread::id preparer;
    source.BeforePreparing = [&preparer](THeightData*) {
        preparer = std::this_thread::get_id();
        return false;
    };
    EXPECT_EQ(source.Request(16, 0, 5, T::Float32)->State(), S::Ready);
    EXPECT_EQ(preparer, std::this_thread::get_id()) << "the requester prepares again";
}

TEST(HeightDataSourceThread, ANegativeBudgetIsRejected) {
    // Neither the requester nor the thread would prepare a tile: Request would wait forever.
    TFunctionHDS source(Plane);
    source.SetThreadBudget(2);
    EXPECT_THROW(source.SetThreadBudget(-1), Exception);
    EXPECT_EQ(source.ThreadBudget(), 2);
    source.SetThreadBudget(0);
    EXPECT_EQ(source.Request(0, 0, 5, T::Int16)->State(), S::Ready);
}

// A tile queued while the thread was busy, and left queued when the budget
// dropped to 0, is prepared by its requester instead of waited for forever.
TEST(HeightDataSourceThread, ATileLeftQueuedIsPreparedByItsRequester) {
    // Stands for the thread a source may hand a preparation over to.
    struct TElsewhere : TThread {
        void Execute() override {}
    } elsewhere;
    TFunctionHDS source(Plane);
    THeightData* handedOver = nullptr;
    source.BeforePreparing = [&](THeightData* tile) {
        if (handedOver && tile != handedOver) return false;
        handedOver = tile;
        tile->SetPreparationThread(&elsewhere);
        tile->SetState(S::Preparing);
        return true;
    };
    source.SetThreadBudget(1);
    THeightData* first = source.CreateTile(0, 0, 5, T::Int16);
    ASSERT_TRUE(Eventually([&] { return first->State() == S::Preparing; }));
    // The budget is taken by the first tile: the second stays queued.
    THeightData* second = source.CreateTile(8, 0, 5, T::Int16);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(second->State(), S::Queued);
    source.SetThreadBudget(0);

    std::thread::id preparer;
    source.BeforePreparing = [&preparer](THeightData*) {
        preparer = std::this_thread::get_id();
        return false;
    };
    THeightData* got = source.Request(8, 0, 5, T::Int16);
    EXPECT_EQ(got, second);
    EXPECT_EQ(got->State(), S::Ready);
    EXPECT_EQ(got->Int16Height(2, 3), Plane(10, 3));
    EXPECT_EQ(preparer, std::this_thread::get_id());
    EXPECT_EQ(source.PreparationsOf(second), 1);
}

TEST(HeightDataSourceThread, AFailureOnThePreparationThreadReachesTheRequester) {
    TFunctionHDS source(Plane);
    source.SetMaxPoolSize(1 << 30);
    source.BeforePreparing = [](THeightData* tile) -> bool {
        if (tile->Left() == 0) throw std::runtime_error("no heights here");
        return false;
    };
    source.SetThreadBudget(1);
    try {
        source.Request(0, 0, 5, T::Int16);
        FAIL() << "Request succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no heights here");
    }
    // The thread goes on preparing other tiles; the failed one is stale.
    EXPECT_EQ(source.Request(4, 0, 5, T::Int16)->State(), S::Ready);
    source.TrimCache();
    EXPECT_EQ(source.TileCount(), 1);
}

}  // namespace
