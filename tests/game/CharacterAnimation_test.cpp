// The character and its weapon: what start-up loads, and how the per-frame
// key handling picks their animation and its speed.

#include "GameTestSupport.h"

#include "animation/GLActor.h"
#include "scene/GLCadencer.h"
#include "scene/GLWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Replaces the animation list of the working folder by text.
TFolderFiller AnimationList(const std::string& text) {
    // The lambda holds its own copy of the text, since it runs later, while the working folder is
    // being filled. That happens after the standard files are written, so truncating replaces the
    // standard list. Binary mode keeps the \r\n line ends exactly as given.
    return [text](const std::filesystem::path& folder) {
        std::ofstream(folder / "Quake2Animations.aaf", std::ios::binary | std::ios::trunc) << text;
    };
}

// Advances the scene (both actors step their frames) as the frame clock would.
void Advance(TVeldtrunnerGame& w, double seconds) {
    // The clock is shared by all tests in the program, so the absolute time passed to Progress
    // keeps growing from one test's game to the next.
    static double now = 0;
    now += seconds;
    w.GLWorld1().Progress(seconds, now);
}

// Being in step means the same frame, the same animation range and the same fraction of the way to
// the next frame. Intervals are not compared here.
void ExpectWeaponInStep(const TVeldtrunnerGame& w) {
    EXPECT_EQ(w.Actor2().CurrentFrame(), w.Actor1().CurrentFrame());
    EXPECT_EQ(w.Actor2().StartFrame(), w.Actor1().StartFrame());
    EXPECT_EQ(w.Actor2().EndFrame(), w.Actor1().EndFrame());
    EXPECT_FLOAT_EQ(w.Actor2().CurrentFrameDelta(), w.Actor1().CurrentFrameDelta());
}

struct TAnimationCase {
    const char* name;
    std::vector<int> held;
    const char* animation;
    int interval;
};

// Lets GoogleTest print a case by its name. It is found by argument-dependent lookup, so it has to
// stay in the same namespace as TAnimationCase.
void PrintTo(const TAnimationCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

TEST(CharacterTest, StartupLoadsBothActorsAndStartsStandingInALoop) {
    TTestGame test(true);
    TVeldtrunnerGame& w = *test.game;
    ASSERT_FALSE(w.StartupError().has_value()) << *w.StartupError();
    EXPECT_EQ(w.Actor1().Parent(), &w.DummyCube2());
    EXPECT_EQ(w.Actor2().Parent(), &w.Actor1());
    // Only the relative order of the children is fixed: first-person camera, character, then
    // dcCamera3rd. Other children may sit between them.
    EXPECT_LT(w.DummyCube2().IndexOfChild(&w.camFirstPerson()), w.DummyCube2().IndexOfChild(&w.Actor1()));
    EXPECT_LT(w.DummyCube2().IndexOfChild(&w.Actor1()), w.DummyCube2().IndexOfChild(&w.dcCamera3rd()));

    // The weapon has fewer frames than the character, 173 against 198, so a shared frame number is
    // valid for both only up to 172. The standing range, 0 to 39, lies within that.
    EXPECT_EQ(w.Actor1().MeshObjects().MorphTargetCount(), 198);
    EXPECT_EQ(w.Actor2().MeshObjects().MorphTargetCount(), 173);
    EXPECT_EQ(w.Actor1().Scale(), VectorMake(0.04f, 0.04f, 0.04f, 0));
    EXPECT_EQ(w.Actor1().Material().Texture().Image().Width(), 256);
    EXPECT_EQ(w.Actor2().Material().Texture().Image().Width(), 64);
    for (const TGLActor* actor : {&std::as_const(w).Actor1(), &w.Actor2()}) {
        EXPECT_TRUE(actor->Material().Texture().Enabled());
        EXPECT_EQ(actor->Material().Texture().MinFilter(), miLinear);
    }

    // The weapon's list is a copy of the character's.
    ASSERT_EQ(w.Actor1().Animations().Count(), 20);
    ASSERT_EQ(w.Actor2().Animations().Count(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(&w.Actor2().Animations().Items(i), &w.Actor1().Animations().Items(i));
        EXPECT_EQ(w.Actor2().Animations().Items(i).DisplayName(), w.Actor1().Animations().Items(i).DisplayName());
    }

    // No key handling has run yet, so the state checked from here on comes from the start-up
    // alone.
    EXPECT_TRUE(w.Actor1().Visible());
    EXPECT_EQ(w.Actor1().AnimationMode(), aamLoop);
    EXPECT_EQ(w.Actor1().FrameInterpolation(), afpLinear);
    EXPECT_EQ(w.Actor1().CurrentAnimationName(), "stand");
    EXPECT_EQ(w.Actor1().StartFrame(), 0);
    EXPECT_EQ(w.Actor1().EndFrame(), 39);
    ExpectWeaponInStep(w);
}

// One game, started once, serves every case of the suite. Whatever a case leaves behind, such as
// the animation being played, is what the next one begins with.
class CharacterAnimationChoiceTest : public ::testing::TestWithParam<TAnimationCase> {
protected:
    static void SetUpTestSuite() { test_ = new TTestGame(true); }
    static void TearDownTestSuite() {
        delete test_;
        test_ = nullptr;
    }
    // Static because GoogleTest builds a new fixture object for each case, while the game has to
    // outlive them all.
    static TTestGame* test_;
};
TTestGame* CharacterAnimationChoiceTest::test_ = nullptr;

TEST_P(CharacterAnimationChoiceTest, KeysChooseTheAnimationAndShiftItsSpeed) {
    const TAnimationCase& c = GetParam();
    TVeldtrunnerGame& w = *test_->game;
    ASSERT_FALSE(w.StartupError().has_value()) << *w.StartupError();
    // The keys must go down before HandleKeys, which takes the snapshot for its frame. Releasing
    // them afterwards leaves none held for the next case and does not disturb the checks below, as
    // no further frame is handled.
    for (int key : c.held) test_->Press(key);
    test_->HandleKeys(0.01);
    for (int key : c.held) test_->Release(key);

    EXPECT_EQ(w.Actor1().CurrentAnimationName(), c.animation);
    EXPECT_EQ(w.Actor1().Interval(), c.interval);
    EXPECT_EQ(w.Actor2().Interval(), c.interval);
    ExpectWeaponInStep(w);
}

// Shift shortens the interval from 150 to 100, which is one and a half times the speed, and does
// so even while standing. Ctrl with an arrow still runs, but Ctrl alone stands. NoKeysAgain
// follows the Up cases, so in listed order it also checks the way back from running to standing.
// The last argument turns each name into part of a test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, CharacterAnimationChoiceTest,
    ::testing::Values(TAnimationCase{"NoKeys", {}, "stand", 150},
                      TAnimationCase{"ShiftAlone", {VK_SHIFT}, "stand", 100}, TAnimationCase{"Up", {VK_UP}, "run", 150},
                      TAnimationCase{"UpWithShift", {VK_UP, VK_SHIFT}, "run", 100},
                      TAnimationCase{"NoKeysAgain", {}, "stand", 150}, TAnimationCase{"Down", {VK_DOWN}, "run", 150},
                      TAnimationCase{"Left", {VK_LEFT}, "run", 150},
                      TAnimationCase{"CtrlRightStrafing", {VK_RIGHT, VK_CONTROL}, "run", 150},
                      TAnimationCase{"CtrlAlone", {VK_CONTROL}, "stand", 150},
                      TAnimationCase{"F8", {VK_F8}, "stand", 150}),
    [](const ::testing::TestParamInfo<TAnimationCase>& info) { return std::string(info.param.name); });

TEST(CharacterTest, TheWeaponShowsTheCharactersFrameInTheSameTickAfterASwitch) {
    TTestGame test(true);
    TVeldtrunnerGame& w = *test.game;
    ASSERT_FALSE(w.StartupError().has_value()) << *w.StartupError();
    test.HandleKeys(0.01);
    Advance(w, 0.35);  // part-way through the idle loop
    Advance(w, 0.2);
    // The idle loop must have left its first frame, otherwise the return to frame 0 at the end
    // would prove nothing about a restart.
    ASSERT_GT(w.Actor1().CurrentFrame(), 0);
    ExpectWeaponInStep(w);

    test.Press(VK_UP);
    test.HandleKeys(0.01);
    // Standing covers frames 0 to 39, so 40 is where running begins. The scene has not advanced
    // since the key went down, so the switch itself must have moved both actors there.
    EXPECT_EQ(w.Actor1().CurrentFrame(), 40);
    ExpectWeaponInStep(w);

    // Running on: both keep the same frames without another switch.
    for (int tick = 0; tick < 7; ++tick) {
        Advance(w, 0.07);
        test.HandleKeys(0.07);
        EXPECT_EQ(w.Actor1().CurrentAnimationName(), "run");
        ExpectWeaponInStep(w);
    }
    // The seven ticks add up to 0.49 seconds. If holding Up started the run afresh on each tick,
    // HandleKeys would have put the frame back to 40 every time.
    EXPECT_NE(w.Actor1().CurrentFrame(), 40);

    test.Release(VK_UP);
    test.HandleKeys(0.01);
    // Standing starts over from its first frame rather than resuming where the idle loop was left.
    EXPECT_EQ(w.Actor1().CurrentFrame(), 0);
    ExpectWeaponInStep(w);
}

TEST(CharacterTest, F8HidesTheCharacterWithItsWeaponAndF7ShowsThem) {
    TTestGame test(true);
    TVeldtrunnerGame& w = *test.game;
    test.Press(VK_F8);
    test.HandleKeys(0.01);
    test.Release(VK_F8);
    EXPECT_FALSE(w.Actor1().Visible());
    // A frame with no key held must leave the character hidden: F8 sets a lasting state and need
    // not be kept down.
    test.HandleKeys(0.01);
    EXPECT_FALSE(w.Actor1().Visible());
    test.Press(VK_F7);
    test.HandleKeys(0.01);
    EXPECT_TRUE(w.Actor1().Visible());
    // The weapon follows through its parent: it is never hidden on its own.
    EXPECT_TRUE(w.Actor2().Visible());
}

// The model's frame names would give "stand" 0 to 39 and a "run"; the list
// loaded after the model replaces them, so only its one short "stand" is left,
// and the wanted "run" is tried every frame without effect.
TEST(CharacterTest, TheAnimationListIsLoadedAfterTheModel) {
    TTestGame test(true, false, AnimationList("AAF\r\n1\r\nstand,0,3\r\n"));
    TVeldtrunnerGame& w = *test.game;
    ASSERT_FALSE(w.StartupError().has_value()) << *w.StartupError();
    ASSERT_EQ(w.Actor1().Animations().Count(), 1);
    EXPECT_EQ(w.Actor1().Animations().Items(0).DisplayName(), "0 - stand [0 - 3]");
    ASSERT_EQ(w.Actor2().Animations().Count(), 1);
    // The model's own "stand" would have ended at 39, so 3 shows that the range being played was
    // also taken from the list.
    EXPECT_EQ(w.Actor1().EndFrame(), 3);

    test.Press(VK_UP);
    // One second in all with Up held. The scene advances after the keys here, so the weapon is
    // compared straight after both actors have stepped, with no key handling in between to realign
    // them.
    for (int tick = 0; tick < 10; ++tick) {
        test.HandleKeys(0.1);
        Advance(w, 0.1);
        EXPECT_EQ(w.Actor1().CurrentAnimationName(), "stand");
        EXPECT_LE(w.Actor1().CurrentFrame(), 3);
        ExpectWeaponInStep(w);
    }
}

TEST(CharacterTest, ABadAnimationListStopsTheStartUpWithTheCharacterHidden) {
    // Each fill spoils one file of an otherwise complete folder, so the animation list is the only
    // cause of failure. The message is just a fragment to be found in the error, not its whole
    // text.
    const struct {
        const char* name;
        TFolderFiller fill;
        const char* message;
    } cases[] = {
        {"missing",
         [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "Quake2Animations.aaf"); },
         "Quake2Animations.aaf"},
        {"malformed", AnimationList("AAF\r\n1\r\nstand,zero,3\r\n"), "'zero' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        TTestGame test(true, false, c.fill);
        TVeldtrunnerGame& w = *test.game;
        ASSERT_TRUE(w.StartupError().has_value()) << c.name;
        EXPECT_NE(w.StartupError()->find(c.message), std::string::npos) << c.name << ": " << *w.StartupError();
        EXPECT_FALSE(w.Actor1().Visible()) << c.name;
        // No morph targets means the weapon's model was never read: the start-up ends at the list,
        // which comes after the character's model and before the weapon's.
        EXPECT_EQ(w.Actor2().MeshObjects().MorphTargetCount(), 0) << c.name << ": the weapon loaded after a failure";
        EXPECT_FALSE(w.GLCadencer1().Enabled()) << c.name;
    }
}
