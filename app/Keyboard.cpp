/*
 * Answers whether a key is down from two records: the keys held now, and a latch of presses since
 * the last query. Key events fill both, a release clears only the first, and a query clears the
 * latch. Characters and Qt key codes are first mapped to virtual keys, with 0 for those that have
 * none.
 */
#include "app/Keyboard.h"

#include <Qt>

void TKeyboard::KeyPressed(int virtualKey) { pressedSinceQuery_.insert(virtualKey); }

bool TKeyboard::TakePressedSinceLastQuery(int virtualKey) { return pressedSinceQuery_.erase(virtualKey) > 0; }

void TKeyboard::KeyEvent(int virtualKey, bool pressed) {
    if (pressed) KeyPressed(virtualKey);
}

// A key pressed and released between two queries thus still reads as down once; the next query
// reports it only if it is held.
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
    // The base class latches the press; a release leaves that latch in place for the next query.
    TKeyboard::KeyEvent(virtualKey, pressed);
    if (pressed) held_.insert(virtualKey);
    else held_.erase(virtualKey);
}

int TEventKeyboard::VirtualKeyOfChar(char character) {
    // Letters share the code of their capital: 'c' gives 99 - 97 + 65 = 67, which is 'C'.
    if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return character;
    return 0;
}

int VirtualKeyFromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_F7: return VK_F7;
        case Qt::Key_F8: return VK_F8;
        default: return 0;
    }
}
