/*
 * Checks how a cadencer turns clock readings into ticks on a scene: the order of the calls, the
 * time passed along, nested ticks and fixed steps. The fixture supplies the clock as the variable
 * now and gathers the OnProgress calls in one list. A test enables the cadencer, moves now, calls
 * Progress() and compares what was gathered. Time counts from the moment of enabling, so a clock
 * at 100.25 after enabling at 100 reads 0.25.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "scene/GLCadencer.h"
#include "scene/GLWorld.h"

namespace {

// A world of  a(a1, a2(a21), a3)  and  b, a cadencer on it and a clock the test sets.
struct CadencerFixture : ::testing::Test {
    // Declared before the cadencer and so destroyed after it: the cadencer is given a pointer to
    // this world.
    TGLWorld world;
    TGLCadencer cadencer;
    double now = 100;
    // One log shared by the scene objects, which add their names, and the cadencer, which adds its
    // delta and new time.
    std::vector<std::string> calls;

    CadencerFixture() {
        auto* a = Add(world.Objects(), "a");
        Add(*a, "a1");
        // The inner Add returns the new a2, which becomes the parent of a21.
        Add(*Add(*a, "a2"), "a21");
        Add(*a, "a3");
        Add(world.Objects(), "b");
        // The lambda reads now at each call, so assigning to now is enough to move the clock.
        cadencer.SetClock([this] { return now; });
        cadencer.SetScene(&world);
        cadencer.OnProgress = [this](TGLCadencer&, double delta, double newTime) {
            calls.push_back("progress " + std::to_string(delta) + " " + std::to_string(newTime));
        };
    }

    TGLBaseSceneObject* Add(TGLBaseSceneObject& parent, const std::string& name) {
        auto* object = parent.AddNewChild<TGLDummyCube>();
        object->SetName(name);
        object->OnProgress = [this](TGLBaseSceneObject& sender, double, double) { calls.push_back(sender.Name()); };
        return object;
    }
};

}  // namespace

TEST_F(CadencerFixture, TickAdvancesChildrenFirstLastChildFirstThenCallsOnProgress) {
    cadencer.SetEnabled(true);
    now = 100.25;
    cadencer.Progress();
    // Among siblings the last comes first, so b precedes a. Children precede their parent, so a21
    // comes before a2, and a is the last object.
    const std::vector<std::string> expected = {"b", "a3", "a21", "a2", "a1", "a", "progress 0.250000 0.250000"};
    EXPECT_EQ(calls, expected);
}

TEST_F(CadencerFixture, DeltaIsTheTimeSinceThePreviousTickAndZeroDeltaSkipsTheTick) {
    cadencer.SetEnabled(true);
    calls.clear();
    std::vector<std::string> progress;
    cadencer.OnProgress = [&](TGLCadencer&, double delta, double newTime) {
        progress.push_back(std::to_string(delta) + " " + std::to_string(newTime));
    };
    for (double t : {100.5, 100.5, 101.0, 103.0}) {
        now = t;
        cadencer.Progress();
    }
    // Four ticks give three entries: 100.5 is 0.5 after the start, the repeated 100.5 has a delta
    // of 0 and is skipped, 101 adds 0.5 and 103 adds 2.
    EXPECT_EQ(progress, (std::vector<std::string>{"0.500000 0.500000", "0.500000 1.000000", "2.000000 3.000000"}));
    EXPECT_DOUBLE_EQ(cadencer.CurrentTime(), 3.0);
}

TEST_F(CadencerFixture, ADisabledCadencerDoesNothingAndNoTickStartsInsideATick) {
    now = 101;
    cadencer.Progress();  // not enabled yet
    EXPECT_TRUE(calls.empty());

    cadencer.SetEnabled(true);
    int nested = 0;
    cadencer.OnProgress = [&](TGLCadencer&, double, double) {
        ++nested;
        cadencer.Progress();  // a tick inside a tick: a fault of the caller
    };
    now = 102;
    // The exception of the inner Progress() passes through the handler and the outer call. A
    // nested count of 1 shows that the inner call never reached the handler.
    EXPECT_THROW(cadencer.Progress(), EAssertionFailed);
    EXPECT_EQ(nested, 1);

    // The failed tick is over: the next one runs.
    cadencer.OnProgress = nullptr;
    // The clock has to move again, since a delta of 0 would skip the tick.
    now = 103;
    calls.clear();
    cadencer.Progress();
    EXPECT_EQ(calls.back(), "a");
}

TEST_F(CadencerFixture, AFixedStepAdvancesTheTimeByExactlyThatStepWhateverTheClockSays) {
    cadencer.SetFixedDeltaTime(0.016);
    cadencer.SetEnabled(true);
    std::vector<double> deltas, times;
    cadencer.OnProgress = [&](TGLCadencer&, double delta, double newTime) {
        deltas.push_back(delta);
        times.push_back(newTime);
    };
    // The clock stands still, jumps and goes on: the frames do not see it.
    for (double t : {100.0, 100.0, 107.0, 107.001, 200.0}) {
        now = t;
        cadencer.Progress();
    }
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i) {
        // Compared exactly with the tick number times the step: tick 3 must give 3 * 0.016, which
        // a running sum of rounded steps need not hit. The deltas may differ in their last bits,
        // hence the tolerance.
        EXPECT_EQ(times[i], static_cast<double>(i + 1) * 0.016) << "tick " << i + 1;
        EXPECT_NEAR(deltas[i], 0.016, 1e-12);
    }
    EXPECT_EQ(cadencer.TicksDone(), 5);
    // Enabling again starts the count and the time again.
    cadencer.SetEnabled(false);
    cadencer.SetEnabled(true);
    EXPECT_EQ(cadencer.TicksDone(), 0);
    cadencer.Progress();
    EXPECT_EQ(times.back(), 0.016);
    EXPECT_THROW(cadencer.SetFixedDeltaTime(-1), Exception);
}
