/*
 * Drives actors through frames, modes, ticks and animation switches and checks the state, events
 * and blended vertices that result. A tick adds its share of the interval to the blend fraction;
 * once that exceeds 1, the actor steps to the upcoming frame and keeps the remainder. The mode
 * picks the upcoming frame, unless a smooth switch is pending, when it is the new animation's
 * first. As frame f of the test triangle lies at x = f, a vertex position tells the blend. Setup
 * order matters, because setting a frame can change the mode and clear the fraction.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ActorFixtures.h"
#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "base/Random.h"

namespace {

const std::vector<std::string> kStandRun = {"stand,0,39", "run,40,45"};

// Counts the events an actor raises.
struct EventCounter {
    int frameChanged = 0, endReached = 0, startReached = 0;
    // The handlers keep the address of this counter, so it must stay in place while the actor can
    // raise events. Events raised before its creation are not counted, which lets a test leave out
    // its setup.
    explicit EventCounter(TGLActor& actor) {
        actor.OnFrameChanged = [this](TGLActor&) { ++frameChanged; };
        actor.OnEndFrameReached = [this](TGLActor&) { ++endReached; };
        actor.OnStartFrameReached = [this](TGLActor&) { ++startReached; };
    }
};

// The current frame follows the bounds because moving a bound can drag it along, and the fraction
// comes last because the frame setter leaves it alone when the frame does not change. Callers set
// the mode afterwards: with a bounce or play-once mode already on, landing on a bound could alter
// it.
void SetRange(TGLActor& actor, int start, int end, int current) {
    actor.SetStartFrame(start);
    actor.SetEndFrame(end);
    actor.SetCurrentFrame(current);
    actor.SetCurrentFrameDelta(0);
}

}  // namespace

TEST(GLActor, DefaultsAndTheRangeAfterLoading) {
    TestActor actor;
    EXPECT_EQ(actor.StartFrame(), 0);
    EXPECT_EQ(actor.EndFrame(), 0);
    EXPECT_EQ(actor.CurrentFrame(), 0);
    EXPECT_EQ(actor.Reference(), aarMorph);
    EXPECT_EQ(actor.FrameInterpolation(), afpLinear);
    EXPECT_EQ(actor.AnimationMode(), aamNone);
    EXPECT_EQ(actor.Interval(), 100);
    EXPECT_EQ(actor.Options(), aoSkeletonNormalizeNormals);
    EXPECT_TRUE(actor.ObjectStyle() & osDirectDraw);
    EXPECT_EQ(actor.FrameCount(), 0);

    EventCounter events(actor);
    actor.SetCurrentFrameDelta(0.25f);
    SetUpActor(actor, 46);
    EXPECT_EQ(events.frameChanged, 1);
    EXPECT_EQ(actor.StartFrame(), 0);
    EXPECT_EQ(actor.EndFrame(), 45);
    EXPECT_EQ(actor.CurrentFrame(), 0);
    EXPECT_EQ(actor.CurrentFrameDelta(), 0.25f);  // the reset leaves the blend alone
    actor.SetReference(aarSkeleton);
    EXPECT_EQ(actor.FrameCount(), 0);  // the skeleton is never filled
    actor.SetReference(aarNone);
    EXPECT_EQ(actor.FrameCount(), 0);
}

// With range 2..5, reaching 5 ends play-once and turns a forward bounce, while play-once on 4 goes
// on; a loop keeps its mode on 5 too. With no frames, 3 clamps to -1, which still counts as a
// change from 0 and raises the event.
TEST(GLActor, FrameSettersClampAndChangeTheMode) {
    struct Case {
        const char* what;
        int frames;
        TActorAnimationMode mode;
        int start, end, current;  // set up first, through the setters
        int setCurrent;
        int expectedCurrent;
        TActorAnimationMode expectedMode;
        int frameChangedEvents;
    };
    const Case cases[] = {
        {"same frame: nothing", 10, aamLoop, 0, 9, 4, 4, 4, aamLoop, 0},
        {"above the frames", 10, aamLoop, 0, 9, 4, 25, 9, aamLoop, 1},
        {"below zero", 10, aamLoop, 0, 9, 4, -3, 0, aamLoop, 1},
        {"play-once ends on the end frame", 10, aamPlayOnce, 2, 5, 2, 5, 5, aamNone, 1},
        {"play-once elsewhere", 10, aamPlayOnce, 2, 5, 2, 4, 4, aamPlayOnce, 1},
        {"bounce turns at the end", 10, aamBounceForward, 2, 5, 2, 5, 5, aamBounceBackward, 1},
        {"bounce turns at the start", 10, aamBounceBackward, 2, 5, 4, 2, 2, aamBounceForward, 1},
        {"loop does not change", 10, aamLoop, 2, 5, 2, 5, 5, aamLoop, 1},
        {"no frames: -1", 0, aamNone, 0, 0, 0, 3, -1, aamNone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        SetUpActor(actor, c.frames);
        SetRange(actor, c.start, c.end, c.current);
        actor.SetAnimationMode(c.mode);
        actor.SetCurrentFrameDelta(0.5f);
        EventCounter events(actor);
        actor.SetCurrentFrame(c.setCurrent);
        EXPECT_EQ(actor.CurrentFrame(), c.expectedCurrent);
        EXPECT_EQ(actor.AnimationMode(), c.expectedMode);
        EXPECT_EQ(events.frameChanged, c.frameChangedEvents);
        EXPECT_EQ(actor.CurrentFrameDelta(), c.frameChangedEvents ? 0.0f : 0.5f);
    }
}

// A bound outside 0..29 is ignored, not clamped. An accepted one pulls the current frame along
// when needed: start 18 lifts 15 to 18, end 12 lowers it to 12. The setters differ in one point:
// start 25 raises the end to 25 as well, while end 5 leaves the start at 10.
TEST(GLActor, RangeSettersIgnoreFramesTheModelLacks) {
    struct Case {
        bool setStart;  // else SetEndFrame
        int v;
        int start, end, current;
    };
    // From range 10..20 at frame 15 on a 30-frame model.
    const Case cases[] = {
        {true, 12, 12, 20, 15},  {true, 18, 18, 20, 18},  {true, 25, 25, 25, 25},
        {true, -1, 10, 20, 15},  {true, 30, 10, 20, 15},  {false, 17, 10, 17, 15},
        {false, 12, 10, 12, 12}, {false, 5, 10, 5, 5},  // the end may end below the start
        {false, 30, 10, 20, 15}, {false, -2, 10, 20, 15},
    };
    for (const Case& c : cases) {
        TestActor actor;
        SetUpActor(actor, 30);
        SetRange(actor, 10, 20, 15);
        if (c.setStart) actor.SetStartFrame(c.v);
        else actor.SetEndFrame(c.v);
        EXPECT_EQ(actor.StartFrame(), c.start) << c.setStart << " " << c.v;
        EXPECT_EQ(actor.EndFrame(), c.end) << c.setStart << " " << c.v;
        EXPECT_EQ(actor.CurrentFrame(), c.current) << c.setStart << " " << c.v;
    }
}

// The fraction has to exceed 1 before a step. The third tick makes 1.5, which steps once and
// leaves 0.5; the last makes 1.0 + 0.7 = 1.7 and leaves 0.7 on frame 2.
TEST(GLActor, TicksAccumulateAndStepOnlyAboveOneFrame) {
    TestActor actor;
    SetUpActor(actor, 10);
    actor.SetAnimationMode(aamLoop);
    struct Step {
        double tick;
        float delta;
        int frame;
    };
    // Interval 100 ms: 0.05 s is half a frame; exactly 1.0 does not step yet.
    const Step steps[] = {{0.05, 0.5f, 0}, {0.05, 1.0f, 0}, {0.05, 0.5f, 1}, {0.05, 1.0f, 1}, {0.07, 0.7f, 2}};
    for (const Step& s : steps) {
        actor.DoProgress(s.tick, 0);
        EXPECT_FLOAT_EQ(actor.CurrentFrameDelta(), s.delta);
        EXPECT_EQ(actor.CurrentFrame(), s.frame);
    }
}

// 0.35 s is 3.5 frames. The loop over 0..2 goes 1, 2, 0 and so meets its end once and its start
// once. The bounce over 0..1 goes 1, 0, 1: two end events, one start event and three turns, which
// leave it running backward.
TEST(GLActor, OneLongTickStepsSeveralFramesWithTheirEvents) {
    struct Case {
        const char* what;
        TActorAnimationMode mode;
        int start, end;
        int frame, endEvents, startEvents;
        TActorAnimationMode modeAfter;
    };
    // One 0.35 s tick at Interval 100 from frame `start`: three steps, 0.5 left.
    const Case cases[] = {
        {"loop 0..2", aamLoop, 0, 2, 0, 1, 1, aamLoop},
        {"loop 0..5", aamLoop, 0, 5, 3, 0, 0, aamLoop},
        // Play-once reaches its end at the first step; the events are tested
        // after every step, also those that stay on the end frame.
        {"play-once 0..1", aamPlayOnce, 0, 1, 1, 3, 0, aamNone},
        {"bounce 0..1", aamBounceForward, 0, 1, 1, 2, 1, aamBounceBackward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        SetUpActor(actor, 10);
        SetRange(actor, c.start, c.end, c.start);
        actor.SetAnimationMode(c.mode);
        EventCounter events(actor);
        actor.DoProgress(0.35, 0);
        EXPECT_EQ(actor.CurrentFrame(), c.frame);
        EXPECT_FLOAT_EQ(actor.CurrentFrameDelta(), 0.5f);
        EXPECT_EQ(events.endReached, c.endEvents);
        EXPECT_EQ(events.startReached, c.startEvents);
        EXPECT_EQ(actor.AnimationMode(), c.modeAfter);
    }
}

// The end frame of a bounce shows for one tick, not two: 2, 3, 2. Play-once reaches 3 on its third
// tick and drops its mode there, so the later ticks find nothing to play.
TEST(GLActor, FrameSequencesByMode) {
    struct Case {
        const char* what;
        TActorAnimationMode mode;
        int start, end;
        std::vector<int> frames;  // after each tick of 0.11 s at Interval 100
        TActorAnimationMode modeAfter;
    };
    const Case cases[] = {
        {"loop", aamLoop, 40, 45, {41, 42, 43, 44, 45, 40, 41}, aamLoop},
        {"bounce", aamBounceForward, 0, 3, {1, 2, 3, 2, 1, 0, 1, 2}, aamBounceForward},
        {"play-once stops", aamPlayOnce, 0, 3, {1, 2, 3, 3, 3}, aamNone},
        {"start = end never advances", aamLoop, 7, 7, {7, 7, 7}, aamLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        SetUpActor(actor, 46);
        SetRange(actor, c.start, c.end, c.start);
        actor.SetAnimationMode(c.mode);
        std::vector<int> frames;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            // From no progress, a tick of 1.1 frames steps exactly once.
            actor.SetCurrentFrameDelta(0);
            actor.DoProgress(0.11, 0);
            frames.push_back(actor.CurrentFrame());
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(actor.AnimationMode(), c.modeAfter);
    }
}

// A loop wraps, so 45 of 40..45 leads to 40. Mode none names the next frame but is held at the
// end: 3 of 0..3 leads to 3. A bounce that stands on the bound it moves towards is answered with
// the opposite bound.
TEST(GLActor, UpcomingFrameIsTheBlendPartner) {
    struct Case {
        TActorAnimationMode mode;
        int start, end, current;
        int upcoming;
    };
    const Case cases[] = {
        {aamLoop, 40, 45, 45, 40},       {aamLoop, 40, 45, 42, 43},
        {aamBounceForward, 0, 3, 3, 0},  // the setter has turned the mode by then
        {aamBounceBackward, 0, 3, 0, 3}, {aamBounceBackward, 0, 3, 2, 1},
        {aamNone, 0, 3, 3, 3},           {aamPlayOnce, 0, 3, 2, 3},
    };
    for (const Case& c : cases) {
        TestActor actor;
        SetUpActor(actor, 46);
        SetRange(actor, c.start, c.end, c.current);
        // Set after the frame, so the setter does not turn the bounce and the query really sees a
        // forward mode standing on the end.
        actor.SetAnimationMode(c.mode);
        EXPECT_EQ(actor.UpcomingFrame(), c.upcoming) << c.mode << " at " << c.current;
    }
    TestActor actor;
    actor.SetAnimationMode(static_cast<TActorAnimationMode>(7));
    EXPECT_THROW(actor.UpcomingFrame(), EAssertionFailed);
}

TEST(GLActor, ProgressStopsWithoutAModeIntervalRangeOrFrames) {
    struct Case {
        const char* what;
        int frames;
        TActorAnimationMode mode;
        int interval;
    };
    const Case cases[] = {
        {"mode none", 10, aamNone, 100}, {"interval 0", 10, aamLoop, 0}, {"negative interval", 10, aamLoop, -5},
        {"one frame", 1, aamLoop, 100},  {"no frames", 0, aamLoop, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        SetUpActor(actor, c.frames);
        // Gives the ten-frame model the range 0..5. The models with one frame or none lack frame 5
        // and ignore it, so their range stays too short to play.
        actor.SetEndFrame(5);
        actor.SetAnimationMode(c.mode);
        actor.SetInterval(c.interval);
        const int frame = actor.CurrentFrame();
        actor.DoProgress(0.5, 0);
        EXPECT_EQ(actor.CurrentFrame(), frame);
        EXPECT_EQ(actor.CurrentFrameDelta(), 0.0f);
    }
}

TEST(GLActor, ChildrenProgressBeforeTheirParent) {
    TestActor parent;
    SetUpActor(parent, 10);
    parent.SetAnimationMode(aamLoop);
    auto* child = parent.AddNewChild<TestActor>();
    SetUpActor(*child, 10);
    child->SetAnimationMode(aamLoop);
    std::vector<std::string> order;
    parent.OnFrameChanged = [&](TGLActor&) { order.push_back("parent"); };
    child->OnFrameChanged = [&](TGLActor&) { order.push_back("child"); };
    // The test ticks the parent alone, which passes the tick on to its child. At 1.5 frames each
    // of the two steps once and enters its name once.
    parent.DoProgress(0.15, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"child", "parent"}));
}

TEST(GLActor, SwitchingWithoutSmoothingJumpsToTheNewRange) {
    TestActor actor;
    SetUpActor(actor, 46, kStandRun);
    actor.SetAnimationMode(aamLoop);
    actor.PlayAnimation("stand", false);
    actor.SetCurrentFrame(12);
    actor.SetCurrentFrameDelta(0.3f);
    EventCounter events(actor);
    // The name matches in any letter case. Both bounds and the frame move, from 0..39 at 12 to
    // 40..45 at 40, yet just one frame event is raised.
    actor.PlayAnimation("RUN", false);
    EXPECT_EQ(actor.StartFrame(), 40);
    EXPECT_EQ(actor.EndFrame(), 45);
    EXPECT_EQ(actor.CurrentFrame(), 40);
    EXPECT_EQ(actor.CurrentFrameDelta(), 0.0f);
    EXPECT_EQ(events.frameChanged, 1);
    EXPECT_EQ(actor.CurrentAnimationName(), "run");

    actor.PlayAnimation("missing", false);  // no such animation: nothing changes
    actor.PlayAnimation(nullptr, true);
    EXPECT_EQ(actor.CurrentFrame(), 40);
    EXPECT_EQ(actor.PendingAnimation(), nullptr);
}

// The model's last frame is 189. Start 178 is accepted and raises the old end 39 to 178; the end
// 197 is then ignored, so the animation shrinks to a single frame.
TEST(GLActor, AnimationBeyondTheModelKeepsTheOldBound) {
    TestActor actor;
    SetUpActor(actor, 190, {"stand,0,39", "death,178,197"});
    actor.PlayAnimation("stand", false);
    actor.PlayAnimation("death", false);
    EXPECT_EQ(actor.StartFrame(), 178);
    EXPECT_EQ(actor.EndFrame(), 178);
    EXPECT_EQ(actor.CurrentFrame(), 178);
}

TEST(GLActor, SmoothSwitchBlendsTowardsTheNewStartThenLands) {
    TestActor actor;
    SetUpActor(actor, 46, kStandRun);
    actor.SetAnimationMode(aamLoop);
    actor.PlayAnimation("stand", false);
    actor.SetCurrentFrame(12);
    actor.SetCurrentFrameDelta(0.3f);
    actor.PlayAnimation("run", true);
    EXPECT_EQ(actor.PendingAnimation(), actor.Animations().FindByName("run"));
    EXPECT_EQ(actor.CurrentFrameDelta(), 0.0f);
    EXPECT_EQ(actor.UpcomingFrame(), 40);

    actor.DoProgress(0.05, 0);
    EXPECT_EQ(actor.StartFrame(), 0);  // the old range holds until the boundary
    EXPECT_EQ(actor.EndFrame(), 39);
    EXPECT_EQ(actor.CurrentFrame(), 12);
    actor.ShowFrameState();  // halfway from frame 12 to frame 40
    // The blend gives 12 + 0.5 * (40 - 12) = 26.
    EXPECT_FLOAT_EQ(actor.MeshObjects()[0].Vertices()[0].x, 26.0f);

    // 0.5 + 0.6 passes the boundary, and now the new range takes over. The actor lands on its
    // first frame, not one beyond, and the leftover 0.1 is dropped instead of carried on.
    actor.DoProgress(0.06, 0);
    EXPECT_EQ(actor.PendingAnimation(), nullptr);
    EXPECT_EQ(actor.StartFrame(), 40);
    EXPECT_EQ(actor.EndFrame(), 45);
    EXPECT_EQ(actor.CurrentFrame(), 40);
    EXPECT_EQ(actor.CurrentFrameDelta(), 0.0f);
}

// A pending switch is a pointer to an item of the list. Deleting the item, loading another list
// over it and clearing the list each destroy it, and the actor has to let go in all three cases or
// it would later read a dead object.
TEST(GLActor, PendingAnimationIsForgottenWhenItsItemGoes) {
    TestActor actor;
    SetUpActor(actor, 46, kStandRun);
    actor.PlayAnimation("run", true);
    actor.Animations().Delete(1);
    EXPECT_EQ(actor.PendingAnimation(), nullptr);

    actor.Animations().Add().SetFromText("run,40,45");
    actor.PlayAnimation("run", true);
    std::istringstream aaf("AAF\r\n1\r\njump,1,2\r\n");
    actor.Animations().LoadFromStream(aaf);
    EXPECT_EQ(actor.PendingAnimation(), nullptr);
    EXPECT_EQ(actor.UpcomingFrame(), 1);

    actor.PlayAnimation("jump", true);
    actor.Animations().Clear();
    EXPECT_EQ(actor.PendingAnimation(), nullptr);
}

// With no skeleton frames, the bones line is clamped to -1..-1 when it is set, so it does not
// claim frame 3. Frame 41 lies in both run and run2, and the earlier one names it.
TEST(GLActor, CurrentAnimationNameIsTheFirstRangeHoldingTheFrame) {
    TestActor actor;
    SetUpActor(actor, 46, {"stand,0,39", "bones,0,45,skeleton", "run,40,45", "run2,40,41"});
    struct Case {
        int frame;
        TActorAnimationReference reference;
        std::string name;
    };
    const Case cases[] = {
        {12, aarMorph, "stand"}, {41, aarMorph, "run"}, {45, aarMorph, "run"}, {3, aarSkeleton, ""}, {0, aarNone, ""}};
    for (const Case& c : cases) {
        // Back to the morph frames first; under the skeleton reference left by an earlier case,
        // the next call would clamp the frame to -1.
        actor.SetReference(aarMorph);
        actor.SetCurrentFrame(c.frame);
        actor.SetReference(c.reference);
        EXPECT_EQ(actor.CurrentAnimationName(), c.name) << c.frame;
    }
    // Without skeleton frames the setter puts the frame at -1, where the
    // clamped skeleton range lies.
    actor.SetReference(aarSkeleton);
    actor.SetCurrentFrame(5);
    EXPECT_EQ(actor.CurrentFrame(), -1);
    EXPECT_EQ(actor.CurrentAnimationName(), "bones");
    actor.Animations().Clear();
    EXPECT_EQ(actor.CurrentAnimationName(), "");
}

TEST(GLActor, SyncWithCopiesOnlyFramesThisActorHas) {
    TestActor character;
    SetUpActor(character, 46, kStandRun);
    character.SetAnimationMode(aamBounceForward);
    character.PlayAnimation("run", false);
    character.SetCurrentFrame(44);
    character.SetCurrentFrameDelta(0.25f);
    character.SetFrameInterpolation(afpNone);
    character.SetInterval(40);
    // The switch stays pending, so the range remains 40..45 at frame 44, and the fraction goes
    // from 0.25 back to zero.
    character.PlayAnimation("stand", true);

    struct Case {
        int frames;
        std::vector<std::string> animations;
        int start, end, current;
        bool pending;
    };
    // Start, end and current frame are judged one by one: with 45 frames, 40 and 44 are taken but
    // the end stays at the model's own 44. The pending animation is looked up in the weapon's
    // list, so its range may differ: stand is 0..3 there.
    const Case cases[] = {
        {46, {"STAND,0,3"}, 40, 45, 44, true},  // pending found by name, any letter case
        {45, {}, 40, 44, 44, false},            // end 45 is beyond 45 frames: kept
        {10, {"walk,0,3"}, 0, 9, 0, false},     // all beyond: the reset range stays
    };
    for (const Case& c : cases) {
        TestActor weapon;
        SetUpActor(weapon, c.frames, c.animations);
        EventCounter events(weapon);
        weapon.SyncWith(&character);
        EXPECT_EQ(weapon.StartFrame(), c.start) << c.frames;
        EXPECT_EQ(weapon.EndFrame(), c.end) << c.frames;
        EXPECT_EQ(weapon.CurrentFrame(), c.current) << c.frames;
        EXPECT_EQ(weapon.CurrentFrameDelta(), 0.0f) << c.frames;  // the smooth switch reset it
        EXPECT_EQ(weapon.AnimationMode(), aamBounceForward);
        EXPECT_EQ(weapon.FrameInterpolation(), afpNone);
        EXPECT_EQ(weapon.Interval(), 100);  // not copied
        EXPECT_EQ(weapon.PendingAnimation() != nullptr, c.pending) << c.frames;
        // Following another actor is silent: the frame can change without an event. The mode also
        // stays forward, although 44 is the last frame of the 45-frame weapon.
        EXPECT_EQ(events.frameChanged, 0);
    }
    TestActor weapon;
    weapon.SyncWith(nullptr);
    EXPECT_EQ(weapon.AnimationMode(), aamNone);
}

// The position is x = current + delta * (upcoming - current). At the end of the loop 1..5 the
// partner is 1, so 5 + 0.25 * (1 - 5) = 4.
TEST(GLActor, DrawingShowsTheBlendOrTheCurrentFrame) {
    struct Case {
        const char* what;
        TActorFrameInterpolation interpolation;
        int current;
        float delta;
        float x;  // of the first corner
    };
    const Case cases[] = {
        {"linear halfway", afpLinear, 2, 0.5f, 2.5f}, {"linear at 0", afpLinear, 3, 0.0f, 3.0f},
        {"linear at 1", afpLinear, 3, 1.0f, 4.0f},    {"loop end blends towards the start", afpLinear, 5, 0.25f, 4.0f},
        {"no interpolation", afpNone, 2, 0.5f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor actor;
        SetUpActor(actor, 10);
        SetRange(actor, 1, 5, c.current);
        actor.SetAnimationMode(aamLoop);
        actor.SetFrameInterpolation(c.interpolation);
        actor.SetCurrentFrameDelta(c.delta);
        actor.ShowFrameState();
        const TMeshObject& meshObject = actor.MeshObjects()[0];
        EXPECT_FLOAT_EQ(meshObject.Vertices()[0].x, c.x);
        EXPECT_FLOAT_EQ(meshObject.Vertices()[1].x, c.x + 1);
        EXPECT_FLOAT_EQ(meshObject.Normals()[0].z, 1.0f);
    }
}

TEST(GLActor, DrawingIgnoresFramesTheMeshesLack) {
    // An animation list entry beyond the model (the file's numbers are kept
    // as written) is the blend partner of a smooth switch: the current frame shows.
    TestActor smooth;
    SetUpActor(smooth, 5, {"far,7,9"});
    smooth.SetCurrentFrame(2);
    smooth.PlayAnimation("far", true);
    // Has to follow the switch, which sets the fraction to zero; at zero, frame 2 would show
    // whatever the partner.
    smooth.SetCurrentFrameDelta(0.5f);
    EXPECT_EQ(smooth.UpcomingFrame(), 7);
    EXPECT_NO_THROW(smooth.ShowFrameState());
    EXPECT_FLOAT_EQ(smooth.MeshObjects()[0].Vertices()[0].x, 2.0f);

    TestActor empty;
    SetUpActor(empty, 0);
    empty.SetCurrentFrame(5);  // no frames: -1
    EXPECT_NO_THROW(empty.ShowFrameState());
    TestActor actor;
    SetUpActor(actor, 3);
    actor.SyncWith(&empty);  // copies -1, which is below every frame count
    EXPECT_EQ(actor.CurrentFrame(), -1);
    EXPECT_NO_THROW(actor.ShowFrameState());
    EXPECT_FLOAT_EQ(actor.MeshObjects()[0].Vertices()[0].x, 0.0f);  // frame 0 still shown
}

// Whatever a program does with an actor's public operations, the frame state
// of a loaded model stays within its frames and drawing never fails.
TEST(GLActor, RandomUseKeepsTheFrameWithinTheModel) {
    // A fixed seed makes a failing run and step repeatable.
    tRandomStream random(20261216);
    const auto pick = [&random](int n) { return static_cast<int>(random.Random(static_cast<uint32_t>(n))); };
    for (int run = 0; run < 50; ++run) {
        TestActor actor;
        const int frames = 1 + pick(12);
        // Next to ordinary ranges the list holds some that a short model lacks, a start below zero
        // and an end below its start.
        SetUpActor(actor, frames, {"a,0,3", "b,2,9", "c,7,40", "d,-5,1", "e,3,2"});
        TestActor other;
        SetUpActor(other, 1 + pick(12), {"B,0,5"});
        other.SetAnimationMode(static_cast<TActorAnimationMode>(pick(5)));
        // Keeps a switch pending, so a later SyncWith can start one in the actor, towards its own
        // b at 2..9.
        other.PlayAnimation("b", true);
        const char* names[] = {"a", "b", "c", "d", "e", "B"};
        for (int step = 0; step < 200; ++step) {
            switch (pick(9)) {
                case 0: actor.SetStartFrame(pick(20) - 5); break;
                case 1: actor.SetEndFrame(pick(20) - 5); break;
                case 2: actor.SetCurrentFrame(pick(20) - 5); break;
                case 3: actor.SetAnimationMode(static_cast<TActorAnimationMode>(pick(5))); break;
                case 4: actor.PlayAnimation(names[pick(6)], pick(2) == 0); break;
                // Up to 0.399 s, nearly eight frames at interval 50; interval 0 is among the
                // choices below and stops playing.
                case 5: actor.DoProgress(pick(400) / 1000.0, 0); break;
                case 6: actor.SetInterval(pick(3) * 50); break;
                case 7: actor.SetFrameInterpolation(static_cast<TActorFrameInterpolation>(pick(2))); break;
                case 8:
                    if (pick(10) == 0) actor.SyncWith(&other);
                    break;
            }
            // A frame below zero is let through here; the check is on the upper bound, and drawing
            // has to cope with either.
            if (actor.CurrentFrame() >= 0) {
                ASSERT_LT(actor.CurrentFrame(), frames) << "run " << run << " step " << step;
            }
            ASSERT_NO_THROW(actor.ShowFrameState()) << "run " << run << " step " << step;
            ASSERT_NO_THROW(actor.CurrentAnimationName());
        }
    }
}
