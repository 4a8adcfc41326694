// The keys typed into a menu or a dialog are not the character's: while the
// gate is shut no key is held, and a key held when it opens counts only once
// it has been released.

#include "app/KeyboardGate.h"

#include <gtest/gtest.h>

TEST(KeyboardGateTest, ShutHidesTheKeysAndAKeyHeldOnOpeningWaitsForItsRelease) {
    TEventKeyboard keys;
    bool shut = false;
    TKeyboardGate gate(keys, [&shut] { return shut; });
    int frame = 0;

    keys.KeyEvent(VK_UP, true);
    EXPECT_TRUE(gate.Snapshot(++frame).IsHeld(VK_UP));
    shut = true;
    EXPECT_FALSE(gate.Snapshot(++frame).IsHeld(VK_UP));
    // Esc pressed to close a menu: not seen while shut, nor after while still held.
    gate.KeyEvent(VK_ESCAPE, true);
    keys.KeyEvent(VK_ESCAPE, true);
    EXPECT_FALSE(IsVirtualKeyDown(gate.Snapshot(++frame), VK_ESCAPE));
    shut = false;
    keys.KeyEvent('A', true);
    const TKeySnapshot reopened = gate.Snapshot(++frame);
    EXPECT_FALSE(IsVirtualKeyDown(reopened, VK_ESCAPE));
    EXPECT_FALSE(reopened.IsHeld(VK_UP));
    EXPECT_FALSE(IsCharKeyDown(reopened, 'A'));

    // Released and pressed again: counted.
    keys.KeyEvent(VK_ESCAPE, false);
    keys.KeyEvent(VK_UP, false);
    EXPECT_FALSE(gate.Snapshot(++frame).IsHeld(VK_UP));
    keys.KeyEvent(VK_UP, true);
    const TKeySnapshot pressedAgain = gate.Snapshot(++frame);
    EXPECT_TRUE(pressedAgain.IsHeld(VK_UP));
    EXPECT_FALSE(IsCharKeyDown(pressedAgain, 'A')) << "still held since the gate opened";
    // A tap between two frames, seen as key events while the gate is open, is latched.
    gate.KeyEvent(VK_F8, true);
    gate.KeyEvent(VK_F8, false);
    EXPECT_TRUE(IsVirtualKeyDown(gate.Snapshot(++frame), VK_F8));
    EXPECT_FALSE(IsVirtualKeyDown(gate.Snapshot(++frame), VK_F8));
}
