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
        releasedKeys_.reset();
        staleUntilReleased_ = true;
    }
    return true;
}

void TKeyboardGate::ReadHeldKeys(int frame, TKeySnapshot& keys) {
    if (!Open()) return;
    const TKeySnapshot held = keyboard_.Snapshot(frame);
    for (int key = 0; key < TKeySnapshot::kKeyCount; ++key) {
        if (!held.IsHeld(key)) {
            if (staleUntilReleased_) releasedKeys_.set(static_cast<std::size_t>(key));
        } else if (!staleUntilReleased_ || releasedKeys_.test(static_cast<std::size_t>(key))) {
            keys.SetHeld(key);
        }
    }
}

void TKeyboardGate::KeyEvent(int virtualKey, bool pressed) {
    // Releases always reach the keyboard, so that it knows what is still held.
    const bool open = Open();
    if (!open && pressed) return;
    keyboard_.KeyEvent(virtualKey, pressed);
    if (!open) return;
    TKeyboard::KeyEvent(virtualKey, pressed);
    // A press seen after the gate opened is a new one.
    if (pressed && virtualKey >= 0 && virtualKey < TKeySnapshot::kKeyCount)
        releasedKeys_.set(static_cast<std::size_t>(virtualKey));
}
