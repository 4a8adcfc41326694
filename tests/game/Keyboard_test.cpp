#include "game/Keyboard.h"

#include <gtest/gtest.h>

TEST(KeyboardTest, VirtualKeyIsDownWhileHeld) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_UP, true);
    EXPECT_TRUE(IsVirtualKeyDown(keys, VK_UP));
    EXPECT_TRUE(IsVirtualKeyDown(keys, VK_UP));
    keys.KeyEvent(VK_UP, false);
    EXPECT_FALSE(IsVirtualKeyDown(keys, VK_UP));
}

TEST(KeyboardTest, TapBetweenTwoQueriesIsSeenExactlyOnce) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_F8, true);
    keys.KeyEvent(VK_F8, false);
    EXPECT_TRUE(IsVirtualKeyDown(keys, VK_F8));
    EXPECT_FALSE(IsVirtualKeyDown(keys, VK_F8));
}

TEST(KeyboardTest, LatchIsKeptPerKey) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_F7, true);
    keys.KeyEvent(VK_F7, false);
    EXPECT_FALSE(IsVirtualKeyDown(keys, VK_F8));
    EXPECT_TRUE(IsVirtualKeyDown(keys, VK_F7));
}

TEST(KeyboardTest, CharacterKeysIgnoreCaseAndHaveNoLatch) {
    TEventKeyboard keys;
    keys.KeyEvent('A', true);
    EXPECT_TRUE(IsCharKeyDown(keys, 'A'));
    EXPECT_TRUE(IsCharKeyDown(keys, 'a'));
    EXPECT_FALSE(IsCharKeyDown(keys, 'D'));
    keys.KeyEvent('A', false);
    EXPECT_FALSE(IsCharKeyDown(keys, 'A'));
}

TEST(KeyboardTest, CharacterWithoutKeyIsNeverDown) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_ESCAPE, true);
    EXPECT_FALSE(IsCharKeyDown(keys, '\x1b'));
    EXPECT_FALSE(IsCharKeyDown(keys, '\0'));
}
