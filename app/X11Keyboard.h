#pragma once
// The asynchronous key state of an X display: XQueryKeymap tells which keys are
// down on the server right now, whichever window has the focus.

#include "game/Keyboard.h"

#include <memory>

typedef struct _XDisplay Display;

class TX11Keyboard : public TKeyboard {
public:
    // display must outlive the keyboard (it is the application's own connection).
    explicit TX11Keyboard(Display* display);

protected:
    // One XQueryKeymap for all the keys.
    void ReadHeldKeys(int frame, TKeySnapshot& keys) override;

private:
    Display* display_;
};

// The keyboard for this run: the X server's key state when the application
// runs on X11, otherwise one fed by the window's key events only.
std::unique_ptr<TKeyboard> CreatePlatformKeyboard();
