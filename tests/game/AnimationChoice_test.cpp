/*
 * Pins down how ChooseAnimations settles which of a model's animations plays while standing and
 * which while running. It is given the model's animation names, an optional wanted name for each
 * role and the model's file name. It returns the two choices with an optional notice, or throws
 * when a wanted name is not in the list. The tests take the choices, the exact notice text and the
 * refusal in turn.
 */
#include "game/AnimationChoice.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AnimationChoiceTest, StandAndRunOrTheFirstAnimationsInTheirPlace) {
    using Names = std::vector<std::string>;
    // With no wanted names, a missing "stand" falls back to the first animation and a missing
    // "run" to the second: idle, walk, jump gives idle and walk. A single animation serves both
    // roles, and an empty list gives two empty names. The notice is expected whenever a role that
    // was not asked for had to fall back.
    const struct {
        Names names;
        std::optional<std::string> stand, run;
        const char* chosenStand;
        const char* chosenRun;
        bool notice;
    } cases[] = {
        {{"stand", "run", "attack"}, {}, {}, "stand", "run", false},
        {{"attack", "run", "stand"}, {}, {}, "stand", "run", false},
        // The model's own spelling, so that the playing animation's name compares equal.
        {{"Stand", "RUN"}, {}, {}, "Stand", "RUN", false},
        {{"stand", "run0", "attack"}, {}, {}, "stand", "run0", true},
        {{"idle", "walk", "jump"}, {}, {}, "idle", "walk", true},
        {{"idle", "run"}, {}, {}, "idle", "run", true},
        {{"only"}, {}, {}, "only", "only", true},
        {{}, {}, {}, "", "", true},
        {{"stand", "run", "jump", "crouch"}, "crouch", "jump", "crouch", "jump", false},
        {{"stand", "run", "jump"}, "JUMP", {}, "jump", "run", false},
        {{"idle", "walk", "jump"}, {}, "jump", "idle", "jump", true},
    };
    for (const auto& c : cases) {
        const TAnimationChoice choice = ChooseAnimations(c.names, c.stand, c.run, "model.md2");
        EXPECT_EQ(choice.Stand, c.chosenStand) << testing::PrintToString(c.names);
        EXPECT_EQ(choice.Run, c.chosenRun) << testing::PrintToString(c.names);
        EXPECT_EQ(choice.Notice.has_value(), c.notice) << testing::PrintToString(c.names);
    }
}

TEST(AnimationChoiceTest, TheNoticeSaysWhatIsPlayedAndWhatTheModelHas) {
    const TAnimationChoice choice = ChooseAnimations({"stand", "run0", "attack"}, {}, {}, "sydney.md2");
    ASSERT_TRUE(choice.Notice);
    EXPECT_EQ(*choice.Notice,
              "\"sydney.md2\" has no animation \"run\": standing plays \"stand\", running plays \"run0\" "
              "(its animations: \"stand\", \"run0\", \"attack\")");
    const TAnimationChoice none = ChooseAnimations({}, {}, {}, "rock.3ds");
    EXPECT_EQ(*none.Notice,
              "\"rock.3ds\" has no animation \"stand\" or \"run\": standing plays none, running plays none "
              "(its animations: none)");
}

TEST(AnimationChoiceTest, ANameAskedForThatTheModelLacksIsRefused) {
    // Each pair sets exactly one name. The first spells out its type so that the list's element
    // type can be deduced and the second can be bare braces.
    for (const auto& [stand, run] : {std::pair<std::optional<std::string>, std::optional<std::string>>{"walk", {}},
                                     {{}, "sprint"}}) {
        try {
            ChooseAnimations({"stand", "run"}, stand, run, "a.md2");
            FAIL() << "a missing name was taken";
        } catch (const Exception& error) {
            const std::string wanted = stand ? *stand : *run;
            EXPECT_EQ(std::string(error.what()), "\"a.md2\" has no animation \"" + wanted +
                                                     "\" (its animations: \"stand\", \"run\")");
        }
    }
}
