// The keys typed into a menu or a dialog are not the character's: while the
// gate is shut no key is held, and a key held when it opens counts only once
// it has been released.

#include "app/KeyboardGate.h"

#include <gtest/gtest.h>

TEST(KeyboardGateTest, ShutHidesTheKeysAndAKeyHeldOnOpeningWaitsForItsRelease) {
    TEventKeyboard keys;
    bool shut = false;
    TKeyboardGate gate(keys, [&shut] { return shut; });

    keys.KeyEvent(VK_UP, true);
    EXPECT_TRUE(gate.IsKeyHeld(VK_UP));
    shut = true;
    EXPECT_FALSE(gate.IsKeyHeld(VK_UP));
    // Esc pressed to close a menu: not seen while shut, nor after while still held.
    gate.KeyEvent(VK_ESCAPE, true);
    keys.KeyEvent(VK_ESCAPE, true);
    EXPECT_FALSE(IsVirtualKeyDown(gate, VK_ESCAPE));
    shut = false;
    EXPECT_FALSE(IsVirtualKeyDown(gate, VK_ESCAPE));
    EXPECT_FALSE(gate.IsKeyHeld(VK_UP));
    EXPECT_FALSE(gate.IsCharKeyHeld('A'));

    // Released and pressed again: counted.
    keys.KeyEvent(VK_ESCAPE, false);
    keys.KeyEvent(VK_UP, false);
    EXPECT_FALSE(gate.IsKeyHeld(VK_UP));
    keys.KeyEvent(VK_UP, true);
    EXPECT_TRUE(gate.IsKeyHeld(VK_UP));
    // A tap between two polls, seen as key events while the gate is open, is latched.
    gate.KeyEvent(VK_F8, true);
    gate.KeyEvent(VK_F8, false);
    EXPECT_TRUE(IsVirtualKeyDown(gate, VK_F8));
}
