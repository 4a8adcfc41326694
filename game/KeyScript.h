#pragma once
// Scripted keys: which keys are down in which frames of a run, so that a walk
// can be replayed exactly. The text is a comma-separated list of KEY:FRAMES,
// FRAMES being one frame number (the key is down in that frame only) or FIRST-LAST
// (down from FIRST to LAST, both included); frames count the frame clock's
// ticks from 1. For example "Up:10-60,Shift:30-60,F8:70". A key may appear
// more than once. Key names, in any case: Up, Down, Left, Right, Shift, Ctrl,
// Esc, F7, F8, and the letters and digits.

#include "game/Keyboard.h"

#include <string>
#include <string_view>
#include <vector>

struct TKeyScriptEntry {
    int VirtualKey = 0;
    int FirstFrame = 0;
    int LastFrame = 0;
};

class TKeyScript {
public:
    // Throws Exception naming the entry and what is wrong with it.
    static TKeyScript Parse(std::string_view text);

    bool IsDown(int virtualKey, int frame) const;
    const std::vector<TKeyScriptEntry>& Entries() const { return entries_; }

private:
    std::vector<TKeyScriptEntry> entries_;
};

// The virtual-key code of a key name of the script (case ignored), or 0.
int VirtualKeyOfName(std::string_view name);

// A keyboard that plays a key script: a key is held exactly in the frames the
// script gives it. The window's key events do not reach it.
class TScriptedKeyboard : public TKeyboard {
public:
    explicit TScriptedKeyboard(TKeyScript script) : script_(std::move(script)) {}

    void KeyEvent(int virtualKey, bool pressed) override;

protected:
    void ReadHeldKeys(int frame, TKeySnapshot& keys) override;

private:
    TKeyScript script_;
};
