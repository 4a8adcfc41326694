#include "app/KeyboardGate.h"

#include <utility>

TKeyboardGate::TKeyboardGate(TKeyboard& keyboard, std::function<bool()> shut)
    : keyboard_(keyboard), shut_(std::move(shut)) {}

bool TKeyboardGate::Open() {
    if (shut_()) {
        wasShut_ = true;
        return false;
    }
    if (wasShut_) {
        // Whatever is held now was pressed for the menu or the dialog.
        wasShut_ = false;
        releasedKeys_.clear();
        releasedChars_.clear();
        staleUntilReleased_ = true;
    }
    return true;
}

bool TKeyboardGate::IsKeyHeld(int virtualKey) {
    if (!Open()) return false;
    const bool held = keyboard_.IsKeyHeld(virtualKey);
    if (!staleUntilReleased_) return held;
    if (!held) releasedKeys_.insert(virtualKey);
    return held && releasedKeys_.count(virtualKey) > 0;
}

bool TKeyboardGate::IsCharKeyHeld(char character) {
    if (!Open()) return false;
    const bool held = keyboard_.IsCharKeyHeld(character);
    if (!staleUntilReleased_) return held;
    if (!held) releasedChars_.insert(character);
    return held && releasedChars_.count(character) > 0;
}

void TKeyboardGate::KeyEvent(int virtualKey, bool pressed) {
    // Releases always reach the keyboard, so that it knows what is still held.
    const bool open = Open();
    if (!open && pressed) return;
    keyboard_.KeyEvent(virtualKey, pressed);
    if (!open) return;
    TKeyboard::KeyEvent(virtualKey, pressed);
    // A press seen after the gate opened is a new one.
    if (pressed) releasedKeys_.insert(virtualKey);
}

void TKeyboardGate::StartFrame(int frame) { keyboard_.StartFrame(frame); }
