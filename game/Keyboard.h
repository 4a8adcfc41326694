#pragma once
// Keyboard access for the frame loop: the keys are polled every frame from the
// asynchronous key state, so they act whether or not the window has the focus.
//
// Keys are named by virtual-key codes (the classic PC codes: 0x1B Esc, 0x25 to
// 0x28 the arrows, 0x41 'A' ...). A keyboard answers "is this key held now?";
// on top of that it keeps a latch per key, set by the key presses the window
// sees, so that a tap between two polls is still noticed once.

#include <set>

inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_F7 = 0x76;
inline constexpr int VK_F8 = 0x77;

class TKeyboard {
public:
    virtual ~TKeyboard() = default;

    // True while the key with this virtual-key code is held down now.
    virtual bool IsKeyHeld(int virtualKey) = 0;
    // True while the key that types this character in the current keyboard
    // layout is held down, whatever the shift state; false when no key types it.
    virtual bool IsCharKeyHeld(char character) = 0;

    // Records a key press seen by the window (feeds the latch).
    void KeyPressed(int virtualKey);
    // Whether the key was pressed since the previous call for it; clears the latch.
    bool TakePressedSinceLastQuery(int virtualKey);

    // Key presses and releases the window receives. The base class only latches
    // presses; a keyboard without an asynchronous state also tracks what is held.
    virtual void KeyEvent(int virtualKey, bool pressed);

    // Called by the frame loop before it polls the keys of frame number frame
    // (the frame clock's ticks, counted from 1). A live keyboard ignores it.
    virtual void StartFrame(int frame);

private:
    std::set<int> pressedSinceQuery_;
};

// Held now, or pressed since the previous query of that key.
bool IsVirtualKeyDown(TKeyboard& keyboard, int virtualKey);
// Held now, through the keyboard layout, shift state ignored; false for a character no key types.
bool IsCharKeyDown(TKeyboard& keyboard, char character);

// A keyboard that knows only what the window's key events tell: used where the
// windowing system has no asynchronous key state, and by tests.
class TEventKeyboard : public TKeyboard {
public:
    bool IsKeyHeld(int virtualKey) override;
    bool IsCharKeyHeld(char character) override;
    void KeyEvent(int virtualKey, bool pressed) override;

    // The virtual key a character maps to (letters and digits; others have none).
    static int VirtualKeyOfChar(char character);

private:
    std::set<int> held_;
};

