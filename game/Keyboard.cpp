#include "game/Keyboard.h"

void TKeyboard::KeyPressed(int virtualKey) { pressedSinceQuery_.insert(virtualKey); }

bool TKeyboard::TakePressedSinceLastQuery(int virtualKey) { return pressedSinceQuery_.erase(virtualKey) > 0; }

void TKeyboard::KeyEvent(int virtualKey, bool pressed) {
    if (pressed) KeyPressed(virtualKey);
}

void TKeyboard::StartFrame(int /*frame*/) {}

bool IsVirtualKeyDown(TKeyboard& keyboard, int virtualKey) {
    // Both are evaluated: the query always consumes the latch.
    const bool pressedSince = keyboard.TakePressedSinceLastQuery(virtualKey);
    return keyboard.IsKeyHeld(virtualKey) || pressedSince;
}

bool IsCharKeyDown(TKeyboard& keyboard, char character) { return keyboard.IsCharKeyHeld(character); }

bool TEventKeyboard::IsKeyHeld(int virtualKey) { return held_.count(virtualKey) > 0; }

bool TEventKeyboard::IsCharKeyHeld(char character) {
    const int virtualKey = VirtualKeyOfChar(character);
    return virtualKey != 0 && IsKeyHeld(virtualKey);
}

void TEventKeyboard::KeyEvent(int virtualKey, bool pressed) {
    TKeyboard::KeyEvent(virtualKey, pressed);
    if (pressed) held_.insert(virtualKey);
    else held_.erase(virtualKey);
}

int TEventKeyboard::VirtualKeyOfChar(char character) {
    if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return character;
    return 0;
}
