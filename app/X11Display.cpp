#include "app/X11Display.h"

#include <X11/Xlib.h>

bool X11DisplayAnswers(const std::string& name) {
    Display* connection = XOpenDisplay(name.c_str());
    if (!connection) return false;
    XCloseDisplay(connection);
    return true;
}
