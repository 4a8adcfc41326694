/*
 * Starts the game core with character files written into a working folder, and checks what it
 * settles on when a model lacks the expected animations and skin. Each test fills the services
 * first, because the core is constructed from them, then calls FormCreate and requires that no
 * start-up error occurred before it looks further. The choices are read from the models in use,
 * and the messages from a callback that collects them in order. The first test goes on to feed key
 * snapshots and see the chosen animations play.
 */
#include "GameTestSupport.h"

#include "MD2Writer.h"
#include "animation/GLActor.h"
#include "game/ModelFitting.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A character 1000 units tall whose animations are "idle" and "walk", and
// which names a skin that is not beside it.
void WriteGiant(const std::filesystem::path& folder) {
    // The digits at the end number the frames within an animation, so these four names make two
    // animations of two frames.
    MD2Fixture fixture = SmallMD2({"idle01", "idle02", "walk01", "walk02"});
    for (MD2FrameFixture& frame : fixture.frames) {
        // A stored z is multiplied by 4 and moved by 300: 0 becomes 300 and 250 becomes 1300. The
        // model is thus 1000 tall and its feet are far from its origin, so scaling alone would
        // leave it floating.
        frame.scale = {1, 1, 4};
        frame.translate = {0, 0, 300};
        frame.vertices = {{0, 0, 0}, {10, 0, 250}, {10, 10, 250}, {0, 10, 0}};
    }
    std::ofstream(folder / "giant.md2", std::ios::binary) << MakeMD2(fixture);
}

}  // namespace

TEST(UserModelsTest, AForeignCharacterIsFittedOnTheGroundAndWhatWasChosenIsSaid) {
    TWorkingFolder folder(true, WriteGiant);
    TEventKeyboard keys;
    TFakeCursor cursor;
    std::vector<std::string> notices;
    TGameServices services;
    services.Cursor = &cursor;
    services.Landscape.Depth = 4;
    services.Models.Character = "giant.md2";
    services.Notice = [&](const std::string& text) { notices.push_back(text); };
    TVeldtrunnerGame game(services);
    game.FormCreate();
    ASSERT_FALSE(game.StartupError()) << *game.StartupError();

    const TModelsInUse& used = game.ModelsInUse();
    // The character was given as a relative name but is reported with its full path.
    EXPECT_EQ(used.CharacterFile, std::filesystem::absolute("giant.md2").string());
    EXPECT_EQ(used.SkinFile, "");
    EXPECT_EQ(used.WeaponFile, "") << "the program's gun fits only its own character";
    EXPECT_EQ(used.SceneryFile, "mushroom.3ds");
    EXPECT_EQ(used.StandAnimation, "idle");
    EXPECT_EQ(used.RunAnimation, "walk");
    // Stops the test here if the number differs, since the next lines index both entries.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("no skin found beside it (it names \"skin.pcx\")"), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find("has no animation \"stand\" or \"run\""), std::string::npos) << notices[1];
    EXPECT_FLOAT_EQ(game.Actor1().Scale().x, static_cast<float>(kBuiltInCharacterHeight / 1000));
    EXPECT_FALSE(game.Actor1().Material().Texture().Enabled());

    // Standing still, and then walking: the chosen names are played.
    game.HandleKeys(keys.Snapshot(game.NextFrameNumber()), 0.016);
    EXPECT_EQ(game.Actor1().CurrentAnimationName(), "idle");
    ASSERT_TRUE(game.CharacterLowestPoint());
    // Holds only if the origin was shifted as well as the size, because the feet start at 300 in
    // the model.
    EXPECT_NEAR(*game.CharacterLowestPoint(), game.GroundHeightAtAnchor(), 1e-3);
    // The key event must come before the snapshot, which is what HandleKeys gets to see.
    keys.KeyEvent(VK_UP, true);
    game.HandleKeys(keys.Snapshot(game.NextFrameNumber()), 0.016);
    EXPECT_EQ(game.Actor1().CurrentAnimationName(), "walk");
}

// Names inside a model reach the notices only as printable text: the frame
// names that name the animations and the skin name, holding ESC, BEL, CR, LF,
// U+009B and a raw 0x9B byte.
TEST(UserModelsTest, NamesFromTheModelAreNoticedPrintably) {
    const std::string controls = "\x1B\x07\r\n\xC2\x9B\x9B";  // a frame name holds at most 15 bytes
    TWorkingFolder folder(true, [&](const std::filesystem::path& where) {
        // The controls take 7 bytes, so with "id" and "01" the frame name has 11 and fits uncut.
        MD2Fixture fixture = SmallMD2({"id" + controls + "01", "walk01"});
        for (MD2FrameFixture& frame : fixture.frames)
            frame.vertices = {{0, 0, 0}, {10, 0, 50}, {10, 10, 50}, {0, 10, 0}};
        fixture.skins = {"skin" + controls + ".pcx"};
        std::ofstream(where / "named.md2", std::ios::binary) << MakeMD2(fixture);
    });
    TFakeCursor cursor;
    std::vector<std::string> notices;
    TGameServices services;
    services.Cursor = &cursor;
    services.Landscape.Depth = 4;
    services.Models.Character = "named.md2";
    services.Notice = [&](const std::string& text) { notices.push_back(text); };
    TVeldtrunnerGame game(services);
    game.FormCreate();
    ASSERT_FALSE(game.StartupError()) << *game.StartupError();
    ASSERT_EQ(notices.size(), 2u);
    // ESC and BEL become escapes, CR and LF together one space, the valid pair C2 9B the escape
    // for U+009B, and the lone 9B a byte escape.
    EXPECT_NE(notices[0].find("\"skin\\x1B\\x07 \\u009B\\x9B.pcx\""), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find("id\\x1B\\x07 \\u009B\\x9B"), std::string::npos) << notices[1];
    // The casts matter where char is signed: there 0x9B is negative and would count as below 0x20.
    for (const std::string& notice : notices)
        for (const char c : notice)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F || static_cast<unsigned char>(c) == 0x9B)
                << notice;
}
