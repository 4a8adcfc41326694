#pragma once
// The keyboard the program's frames read, shut while a menu or a dialog of
// the window is open: the keys typed there are not the character's (Esc
// closing a menu would otherwise also end the program, the arrows of a spin
// box would walk). A key still held when the gate opens again counts only
// once it has been released and pressed anew.

#include "game/Keyboard.h"

#include <bitset>
#include <functional>

class TKeyboardGate : public TKeyboard {
public:
    // keyboard must outlive the gate; shut tells, whenever asked, whether the keys go elsewhere now.
    TKeyboardGate(TKeyboard& keyboard, std::function<bool()> shut);

    void KeyEvent(int virtualKey, bool pressed) override;

protected:
    // Nothing while shut; otherwise the keyboard's snapshot, less the keys
    // still held since the gate opened.
    void ReadHeldKeys(int frame, TKeySnapshot& keys) override;

private:
    // Whether the gate is open now; notes the moment it opens again.
    bool Open();

    TKeyboard& keyboard_;
    std::function<bool()> shut_;
    bool wasShut_ = false;
    // Set once the gate has been shut: from then on a key counts only once seen released.
    bool staleUntilReleased_ = false;
    // Since the gate last opened: the keys seen up, which count again when held.
    std::bitset<TKeySnapshot::kKeyCount> releasedKeys_;
};
