#pragma once
// The landscape's settings as command-line options (CLI11), made from
// LandscapeSettingTable: one option per setting, its help ending in its
// default. The program and veldt-landscape take the same options.

#include <string>

#include "landscape/LandscapeSettings.h"

namespace CLI {
class App;
class Option_group;
}  // namespace CLI

// Adds the option group "Landscape" (described by description) to app with
// one option per setting, bound to settings, which it sets to the options'
// defaults: the program's own landscape. A default that follows other
// settings (the sea level) is set once the group's options are read. A switch
// is "--name" and "--no-name"; a vector takes exactly three numbers "X,Y,Z".
CLI::Option_group* AddLandscapeOptions(CLI::App& app, LandscapeSettings& settings, const std::string& description);

// Help formatting for apps with landscape options (UsePlainCommandLine, and
// a switch shown as "--sea, --no-sea": its default is in its description).
void UseLandscapeHelpFormat(CLI::App& app);
