/*
 * Runs argument lists through the same two steps, the command line parser and then the check of
 * the combined values, and looks at the resulting fields or at the error text. Both kinds of
 * refusal come out of the helper as one exception type, so the tests need not know which step
 * objected. Each call starts from a new parser and new options, so no case inherits values from
 * another.
 */
#include "game/ModelOptions.h"

#include "base/Exceptions.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses args as the program would; throws Exception for what either step refuses.
TModelOptions Parse(std::vector<std::string> args) {
    CLI::App app;
    TModelOptions options;
    AddModelOptions(app, options);
    // CLI11 takes a vector of arguments last one first, so the list is turned round. Left as
    // written, "--skin", "c.bmp" would be read with the value ahead of its option.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError& error) {
        throw Exception(error.what());
    }
    // Runs only after a successful parse, since conflicts such as a weapon together with
    // --no-weapon show only once all fields are filled.
    ValidateModelOptions(options);
    return options;
}

}  // namespace

TEST(ModelOptionsTest, WithoutOptionsTheProgramsOwnModels) {
    const TModelOptions options = Parse({});
    EXPECT_FALSE(options.FitsCharacter());
    EXPECT_FALSE(options.FitsScenery());
    EXPECT_EQ(options.SceneryCount, 15);
    EXPECT_FALSE(options.NoWeapon);
}

TEST(ModelOptionsTest, EveryOptionReachesItsField) {
    const TModelOptions o = Parse({"--character", "c.md2", "--skin", "c.bmp", "--animations", "a.aaf", "--weapon",
                                   "w.md2", "--weapon-skin", "w.pcx", "--scenery", "s.3ds", "--scenery-count", "3",
                                   "--character-height", "1.5", "--scenery-height", "4", "--stand-animation", "idle",
                                   "--run-animation", "walk"});
    EXPECT_EQ(o.Character, "c.md2");
    EXPECT_EQ(o.Skin, "c.bmp");
    EXPECT_EQ(o.Animations, "a.aaf");
    EXPECT_EQ(o.Weapon, "w.md2");
    EXPECT_EQ(o.WeaponSkin, "w.pcx");
    EXPECT_EQ(o.Scenery, "s.3ds");
    EXPECT_EQ(o.SceneryCount, 3);
    // 1.5 has an exact binary form, so plain equality holds here.
    EXPECT_EQ(o.CharacterHeight, 1.5);
    EXPECT_EQ(o.SceneryHeight, 4);
    EXPECT_EQ(o.StandAnimation, "idle");
    EXPECT_EQ(o.RunAnimation, "walk");
    EXPECT_TRUE(o.FitsCharacter());
    EXPECT_TRUE(o.FitsScenery());
    // A height alone asks for fitting, even when no character file is given.
    EXPECT_TRUE(Parse({"--character-height", "3"}).FitsCharacter());
    EXPECT_TRUE(Parse({"--no-weapon"}).NoWeapon);
}

TEST(ModelOptionsTest, BadCombinationsAndValuesAreRefusedNamingTheOption) {
    // Each case pairs its arguments with text the error must contain, so a refusal for some
    // unrelated reason still fails. The counts -1 and 1001 lie just outside the two ends of the
    // range.
    const struct {
        std::vector<std::string> args;
        const char* messagePart;
    } cases[] = {
        {{"--weapon", "w.md2", "--no-weapon"}, "--weapon and --no-weapon"},
        {{"--weapon-skin", "w.pcx", "--no-weapon"}, "--weapon-skin and --no-weapon"},
        {{"--character", "c.md2", "--weapon-skin", "w.pcx"}, "--weapon-skin needs --weapon"},
        {{"--scenery-count", "-1"}, "--scenery-count"},
        {{"--scenery-count", "1001"}, "--scenery-count"},
        {{"--scenery-count", "many"}, "--scenery-count"},
        {{"--character-height", "0"}, "--character-height"},
        {{"--scenery-height", "nan"}, "--scenery-height"},
        {{"--scenery-height", "1e9"}, "--scenery-height"},
        {{"--stand-animation", ""}, "--stand-animation"},
        {{"--character", ""}, "--character"},
        {{"--skin", ""}, "--skin"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.args);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos)
                << testing::PrintToString(c.args) << ": " << error.what();
        }
    }
}
