#pragma once
// Whether an X display server answers, asked before the window framework
// starts (the framework aborts the process when its display cannot be opened).

#include <string>

// Opens and closes a connection to the X display name (as DISPLAY names it).
bool X11DisplayAnswers(const std::string& name);
