/*
 * Checks key scripts from their text to the keys a frame sees. A script is a comma-separated list
 * of entries, each a key name with one frame or a first and last frame, counted from 1. Parsing
 * either gives a script that can be asked about a key and a frame, or throws an exception that
 * quotes what is wrong. A scripted keyboard then plays such a script through the same snapshot
 * functions that read the real keyboard.
 */
#include "game/KeyScript.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

TEST(KeyScriptTest, KeysAreDownFromTheirFirstToTheirLastFrameInclusive) {
    // A key may have several entries, and their ranges add up: Up is down in 10 to 60, up at 61
    // and down again in 80 and 81. Names are matched without regard to case.
    const TKeyScript script = TKeyScript::Parse("Up:10-60,Shift:30-60,F8:70,up:80-81,ctrl:5,Esc:99,a:3-4,D:2");
    const struct {
        int virtualKey;
        int frame;
        bool down;
    } cases[] = {
        {VK_UP, 9, false}, {VK_UP, 10, true},  {VK_UP, 60, true},     {VK_UP, 61, false},    {VK_UP, 80, true},
        {VK_UP, 81, true}, {VK_UP, 82, false}, {VK_SHIFT, 29, false}, {VK_SHIFT, 30, true},  {VK_F8, 69, false},
        {VK_F8, 70, true}, {VK_F8, 71, false}, {VK_CONTROL, 5, true}, {VK_ESCAPE, 99, true}, {'A', 3, true},
        {'A', 5, false},   {'D', 2, true},     {VK_DOWN, 10, false},  {VK_F7, 70, false},    {VK_UP, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script.IsDown(c.virtualKey, c.frame), c.down) << "key " << c.virtualKey << " frame " << c.frame;
}

TEST(KeyScriptTest, BadScriptsAreRejectedNamingTheEntry) {
    const struct {
        const char* text;
        // Only a part of the message, so the rest of its wording may change without breaking the
        // test.
        const char* messagePart;
    } cases[] = {
        {"", "\"\": expected KEY:FRAME"},
        {"Up", "\"Up\": expected KEY:FRAME"},
        {"Up:10-60,", "\"\": expected"},
        {"Jump:3", "unknown key \"Jump\""},
        {":3", "unknown key \"\""},
        {"Up:", "frames are whole numbers"},
        {"Up:0", "frames are whole numbers from 1"},
        {"Up:-5", "frames are whole numbers"},
        {"Up:5-", "frames are whole numbers"},
        {"Up:1-2-3", "frames are whole numbers"},
        {"Up:+4", "frames are whole numbers"},
        {"Up:99999999999", "frames are whole numbers"},
        {"Up:60-10", "\"Up:60-10\": the last frame comes before the first"},
        {"Up: 4", "frames are whole numbers"},
    };
    for (const auto& c : cases) {
        try {
            TKeyScript::Parse(c.text);
            // Reached only if the bad script was accepted. The failure is recorded and the loop
            // goes on to the remaining texts.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos)
                << "\"" << c.text << "\": " << error.what();
        }
    }
}

TEST(KeyScriptTest, AScriptedKeyboardPlaysTheScriptFrameByFrameAndIgnoresKeyEvents) {
    TScriptedKeyboard keys(TKeyScript::Parse("F8:3,A:2-3"));
    const struct {
        int frame;
        bool f8, a;
    } frames[] = {{1, false, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& f : frames) {
        // A real press does not reach the script's keyboard.
        keys.KeyEvent(VK_F8, true);
        // The frame number alone picks the keys: F8 is down in frame 3 only, despite the press
        // sent before each snapshot.
        const TKeySnapshot snapshot = keys.Snapshot(f.frame);
        EXPECT_EQ(IsVirtualKeyDown(snapshot, VK_F8), f.f8) << "frame " << f.frame;
        EXPECT_EQ(IsCharKeyDown(snapshot, 'A'), f.a) << "frame " << f.frame;
        EXPECT_EQ(IsCharKeyDown(snapshot, 'a'), f.a) << "frame " << f.frame;
    }
}
