/*
 * Checks how key events become the state one frame works with. Events change the keyboard between
 * frames, and a snapshot freezes that state for the frame's queries. A virtual key counts as down
 * if it is held or was tapped since the last snapshot, a character key only if it is held. Taking
 * a snapshot uses up the taps, so the order of events and snapshots matters in each test.
 */
#include "game/Keyboard.h"

#include <gtest/gtest.h>

TEST(KeyboardTest, VirtualKeyIsDownWhileHeld) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_UP, true);
    EXPECT_TRUE(IsVirtualKeyDown(keys.Snapshot(1), VK_UP));
    EXPECT_TRUE(IsVirtualKeyDown(keys.Snapshot(2), VK_UP));
    keys.KeyEvent(VK_UP, false);
    // The first snapshot already took the press, so after the release nothing is left to report.
    EXPECT_FALSE(IsVirtualKeyDown(keys.Snapshot(3), VK_UP));
}

// The latch of every key is taken by the snapshot, whether or not the frame
// looks at that key: a tap is seen in the next frame and in no other.
TEST(KeyboardTest, TapBetweenTwoSnapshotsIsSeenInTheNextOnly) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_F8, true);
    keys.KeyEvent(VK_F8, false);
    keys.KeyEvent(VK_CONTROL, true);
    keys.KeyEvent(VK_CONTROL, false);
    const TKeySnapshot first = keys.Snapshot(1);
    EXPECT_TRUE(IsVirtualKeyDown(first, VK_F8));
    EXPECT_TRUE(IsVirtualKeyDown(first, VK_F8)) << "reading a snapshot changes nothing";
    EXPECT_FALSE(IsVirtualKeyDown(first, VK_F7));
    const TKeySnapshot second = keys.Snapshot(2);
    EXPECT_FALSE(IsVirtualKeyDown(second, VK_F8));
    EXPECT_FALSE(IsVirtualKeyDown(second, VK_CONTROL));
}

TEST(KeyboardTest, CharacterKeysIgnoreCaseAndHaveNoLatch) {
    TEventKeyboard keys;
    keys.KeyEvent('A', true);
    const TKeySnapshot held = keys.Snapshot(1);
    EXPECT_TRUE(IsCharKeyDown(held, 'A'));
    EXPECT_TRUE(IsCharKeyDown(held, 'a'));
    EXPECT_FALSE(IsCharKeyDown(held, 'D'));
    keys.KeyEvent('A', false);
    keys.KeyEvent('D', true);
    keys.KeyEvent('D', false);
    // D went down and up before this snapshot. Asked for as a virtual key such a tap would show,
    // but the character query looks only at what is held.
    const TKeySnapshot tapped = keys.Snapshot(2);
    EXPECT_FALSE(IsCharKeyDown(tapped, 'A'));
    EXPECT_FALSE(IsCharKeyDown(tapped, 'D'));
}

TEST(KeyboardTest, CharacterWithoutKeyAndCodesOutOfRangeAreNeverDown) {
    TEventKeyboard keys;
    keys.KeyEvent(VK_ESCAPE, true);
    keys.KeyEvent(300, true);
    keys.KeyEvent(-1, true);
    const TKeySnapshot snapshot = keys.Snapshot(1);
    // The escape character has the same number, 27, as the virtual key held here, yet it must not
    // be taken for that key.
    EXPECT_FALSE(IsCharKeyDown(snapshot, '\x1b'));
    EXPECT_FALSE(IsCharKeyDown(snapshot, '\0'));
    EXPECT_FALSE(IsVirtualKeyDown(snapshot, 300));
    EXPECT_FALSE(IsVirtualKeyDown(snapshot, -1));
}
