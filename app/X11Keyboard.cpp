#include "app/X11Keyboard.h"

// Qt's headers come before the X11 ones, which define macros (Status, Bool)
// that Qt's headers refuse to follow.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

namespace {

// Each virtual key with a key symbol that stands for it (either Shift key is Shift ...).
struct TKeySymbolOfKey {
    int VirtualKey;
    KeySym Symbol;
};

const std::vector<TKeySymbolOfKey>& KeySymbols() {
    static const std::vector<TKeySymbolOfKey> symbols = [] {
        std::vector<TKeySymbolOfKey> table = {
            {VK_SHIFT, XK_Shift_L},
            {VK_SHIFT, XK_Shift_R},
            {VK_CONTROL, XK_Control_L},
            {VK_CONTROL, XK_Control_R},
            {VK_ESCAPE, XK_Escape},
            {VK_LEFT, XK_Left},
            {VK_UP, XK_Up},
            {VK_RIGHT, XK_Right},
            {VK_DOWN, XK_Down},
            {VK_F7, XK_F7},
            {VK_F8, XK_F8},
        };
        for (int letter = 'A'; letter <= 'Z'; ++letter)
            table.push_back({letter, static_cast<KeySym>(XK_a + (letter - 'A'))});
        for (int digit = '0'; digit <= '9'; ++digit)
            table.push_back({digit, static_cast<KeySym>(XK_0 + (digit - '0'))});
        return table;
    }();
    return symbols;
}

}  // namespace

TX11Keyboard::TX11Keyboard(Display* display) : display_(display) {}

void TX11Keyboard::ReadHeldKeys(int /*frame*/, TKeySnapshot& keys) {
    char keymap[32];
    XQueryKeymap(display_, keymap);
    const auto held = [&keymap](unsigned keyCode) {
        return keyCode != 0 && keyCode < 256 && (keymap[keyCode / 8] & (1 << (keyCode % 8))) != 0;
    };
    // The key codes are looked up every time (locally, without asking the
    // server), so that a change of the keyboard layout is followed.
    for (const TKeySymbolOfKey& key : KeySymbols())
        if (held(XKeysymToKeycode(display_, key.Symbol))) keys.SetHeld(key.VirtualKey);
}

std::unique_ptr<TKeyboard> CreatePlatformKeyboard() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display()) return std::make_unique<TX11Keyboard>(display);
    return std::make_unique<TEventKeyboard>();
}
