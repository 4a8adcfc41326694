#include "app/X11Keyboard.h"

// Qt's headers come before the X11 ones, which define macros (Status, Bool)
// that Qt's headers refuse to follow.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

namespace {

// The key symbols that a virtual-key code stands for (either Shift key is Shift ...).
std::vector<KeySym> KeySymsOfVirtualKey(int virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return {static_cast<KeySym>(XK_a + (virtualKey - 'A'))};
    if (virtualKey >= '0' && virtualKey <= '9') return {static_cast<KeySym>(XK_0 + (virtualKey - '0'))};
    switch (virtualKey) {
        case VK_SHIFT: return {XK_Shift_L, XK_Shift_R};
        case VK_CONTROL: return {XK_Control_L, XK_Control_R};
        case VK_ESCAPE: return {XK_Escape};
        case VK_LEFT: return {XK_Left};
        case VK_UP: return {XK_Up};
        case VK_RIGHT: return {XK_Right};
        case VK_DOWN: return {XK_Down};
        case VK_F7: return {XK_F7};
        case VK_F8: return {XK_F8};
        default: return {};
    }
}

}  // namespace

TX11Keyboard::TX11Keyboard(Display* display) : display_(display) {}

bool TX11Keyboard::IsKeyCodeHeld(const char keymap[32], unsigned keyCode) const {
    return keyCode != 0 && keyCode < 256 && (keymap[keyCode / 8] & (1 << (keyCode % 8))) != 0;
}

bool TX11Keyboard::IsKeyHeld(int virtualKey) {
    char keymap[32];
    XQueryKeymap(display_, keymap);
    for (KeySym symbol : KeySymsOfVirtualKey(virtualKey))
        if (IsKeyCodeHeld(keymap, XKeysymToKeycode(display_, symbol))) return true;
    return false;
}

bool TX11Keyboard::IsCharKeyHeld(char character) {
    const auto code = static_cast<unsigned char>(character);
    // Latin-1 characters have key symbols equal to their code; the lookup
    // searches every shift level, so 'A' and 'a' find the same key.
    if (code < 0x20 || code == 0x7F) return false;
    const KeyCode keyCode = XKeysymToKeycode(display_, static_cast<KeySym>(code));
    if (keyCode == 0) return false;
    char keymap[32];
    XQueryKeymap(display_, keymap);
    return IsKeyCodeHeld(keymap, keyCode);
}

std::unique_ptr<TKeyboard> CreatePlatformKeyboard() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display()) return std::make_unique<TX11Keyboard>(display);
    return std::make_unique<TEventKeyboard>();
}
