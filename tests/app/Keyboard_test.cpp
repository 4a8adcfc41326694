/*
 * Feeds presses and releases to a TEventKeyboard and asks IsVirtualKeyDown or IsCharKeyDown what
 * is down. A virtual key answers for its held state or for a tap not yet asked about, and asking
 * uses that tap up, so the order of the queries matters.
 */
#include "app/Keyboard.h"

#include <gtest/gtest.h>

#include <Qt>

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
    // The key is already up here, so only the latch can answer true; this query clears it, which
    // makes the next one false.
    EXPECT_TRUE(IsVirtualKeyDown(keys, VK_F8));
    EXPECT_FALSE(IsVirtualKeyDown(keys, VK_F8));
}

TEST(KeyboardTest, LatchIsKeptPerKey) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_F7, true);
    keys.KeyEvent(VK_F7, false);
    // F8 is asked first: its query must neither see F7's tap nor use it up.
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
    // The escape character has the same code, 27, as VK_ESCAPE, which is held, so a plain lookup
    // by character code would wrongly answer true.
    EXPECT_FALSE(IsCharKeyDown(keys, '\x1b'));
    EXPECT_FALSE(IsCharKeyDown(keys, '\0'));
}

TEST(KeyboardTest, QtKeysMapToTheirVirtualKeys) {
    const struct {
        int qtKey;
        int virtualKey;
    } cases[] = {
        {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Up, VK_UP}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Right, VK_RIGHT},     {Qt::Key_F7, VK_F7}, {Qt::Key_F8, VK_F8},     {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL}, {Qt::Key_A, 'A'},    {Qt::Key_D, 'D'},        {Qt::Key_F1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey), c.virtualKey) << "Qt key " << c.qtKey;
}
