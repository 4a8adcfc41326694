/*
 * Collects key presses and held keys into one snapshot per frame, and answers questions about it.
 * Presses are latched as events arrive; Snapshot hands the latches over, clears them, then has the
 * derived keyboard add the keys held.
 */
#include "game/Keyboard.h"

void TKeySnapshot::SetHeld(int virtualKey) {
    if (IsCode(virtualKey)) held_.set(virtualKey);
}

void TKeySnapshot::SetPressed(int virtualKey) {
    if (IsCode(virtualKey)) pressed_.set(virtualKey);
}

bool TKeySnapshot::IsHeld(int virtualKey) const { return IsCode(virtualKey) && held_.test(virtualKey); }

bool TKeySnapshot::WasPressed(int virtualKey) const { return IsCode(virtualKey) && pressed_.test(virtualKey); }

bool IsVirtualKeyDown(const TKeySnapshot& keys, int virtualKey) {
    return keys.IsHeld(virtualKey) || keys.WasPressed(virtualKey);
}

bool IsCharKeyDown(const TKeySnapshot& keys, char character) {
    const int virtualKey = VirtualKeyOfChar(character);
    // 0 means no key, yet it is a valid index in the snapshot, so it is ruled out first.
    return virtualKey != 0 && keys.IsHeld(virtualKey);
}

int VirtualKeyOfChar(char character) {
    if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return character;
    return 0;
}

TKeySnapshot TKeyboard::Snapshot(int frame) {
    TKeySnapshot keys = pressedSinceSnapshot_;
    pressedSinceSnapshot_ = TKeySnapshot();
    ReadHeldKeys(frame, keys);
    return keys;
}

void TKeyboard::KeyEvent(int virtualKey, bool pressed) {
    if (pressed) pressedSinceSnapshot_.SetPressed(virtualKey);
}

void TEventKeyboard::KeyEvent(int virtualKey, bool pressed) {
    TKeyboard::KeyEvent(virtualKey, pressed);
    // Repeated presses without a release leave one entry in the set, so a single release clears
    // the key.
    if (pressed) held_.insert(virtualKey);
    else held_.erase(virtualKey);
}

void TEventKeyboard::ReadHeldKeys(int /*frame*/, TKeySnapshot& keys) {
    for (int key : held_) keys.SetHeld(key);
}
