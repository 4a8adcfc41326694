#pragma once
// The keyboard the program's frames read, shut while a menu or a dialog of
// the window is open: the keys typed there are not the character's (Esc
// closing a menu would otherwise also end the program, the arrows of a spin
// box would walk). A key still held when the gate opens again counts only
// once it has been released and pressed anew.

#include "game/Keyboard.h"

#include <functional>
#include <set>

class TKeyboardGate : public TKeyboard {
public:
    // keyboard must outlive the gate; shut tells, whenever asked, whether the keys go elsewhere now.
    TKeyboardGate(TKeyboard& keyboard, std::function<bool()> shut);

    bool IsKeyHeld(int virtualKey) override;
    bool IsCharKeyHeld(char character) override;
    void KeyEvent(int virtualKey, bool pressed) override;
    void StartFrame(int frame) override;

private:
    // Whether the gate is open now; notes the moment it opens again.
    bool Open();

    TKeyboard& keyboard_;
    std::function<bool()> shut_;
    bool wasShut_ = false;
    // Set once the gate has been shut: from then on a key counts only once seen released.
    bool staleUntilReleased_ = false;
    // Since the gate last opened: keys and characters seen up, which count again when held.
    std::set<int> releasedKeys_;
    std::set<char> releasedChars_;
};
