#pragma once
// Keyboard access for the frame loop. At the start of every frame the window
// takes one snapshot of the keyboard, with one query of the asynchronous key
// state, and hands it to the core: every rule of the frame sees the same keys,
// and they act whether or not the window has the focus.
//
// Keys are named by virtual-key codes (the classic PC codes: 0x1B Esc, 0x25 to
// 0x28 the arrows, 0x41 'A' ...). A keyboard tells which keys are held now; on
// top of that it keeps a latch per key, set by the key presses the window
// sees, so that a tap between two snapshots is still noticed once.

#include <bitset>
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

// The keys of one frame: those held when it was taken, and those pressed
// since the snapshot before. Codes outside 0 .. 255 are never down.
class TKeySnapshot {
public:
    static constexpr int kKeyCount = 256;

    void SetHeld(int virtualKey);
    void SetPressed(int virtualKey);
    bool IsHeld(int virtualKey) const;
    bool WasPressed(int virtualKey) const;

private:
    static bool IsCode(int virtualKey) { return virtualKey >= 0 && virtualKey < kKeyCount; }

    std::bitset<kKeyCount> held_;
    std::bitset<kKeyCount> pressed_;
};

// Held at the snapshot, or pressed since the snapshot before: a short tap
// between two frames is seen once.
bool IsVirtualKeyDown(const TKeySnapshot& keys, int virtualKey);
// The key that types this character held at the snapshot, whatever the shift
// state ('A' is the A key with or without Shift); false for a character no key
// types. A tap between two frames can be missed.
bool IsCharKeyDown(const TKeySnapshot& keys, char character);

// The virtual key of the key that types a character (letters and digits; others have none: 0).
int VirtualKeyOfChar(char character);

class TKeyboard {
public:
    virtual ~TKeyboard() = default;

    // The keys of frame number frame (the frame clock's ticks, counted from 1;
    // only a scripted keyboard looks at it): the keys held now, read with one
    // query of the key state, and those pressed since the previous snapshot,
    // whose latches it clears.
    TKeySnapshot Snapshot(int frame);

    // Key presses and releases the window receives. The base class only latches
    // presses; a keyboard without an asynchronous state also tracks what is held.
    virtual void KeyEvent(int virtualKey, bool pressed);

protected:
    // Marks in keys every key held now, with one query of the key state.
    virtual void ReadHeldKeys(int frame, TKeySnapshot& keys) = 0;

private:
    TKeySnapshot pressedSinceSnapshot_;
};

// A keyboard that knows only what the window's key events tell: used where the
// windowing system has no asynchronous key state, and by tests.
class TEventKeyboard : public TKeyboard {
public:
    void KeyEvent(int virtualKey, bool pressed) override;

protected:
    void ReadHeldKeys(int frame, TKeySnapshot& keys) override;

private:
    std::set<int> held_;
};
