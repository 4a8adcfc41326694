#pragma once
// The program's command line: options for automated runs, the data folder, and
// the landscape options it shares with veldt-landscape. With none given the
// program behaves as a person uses it, on its own landscape.

#include "game/KeyScript.h"
#include "game/ModelOptions.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/options/HeightmapOptions.h"

#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <vector>

struct TRunOptions {
    std::optional<int> Frames;  // end the program after this many painted frames
    // Paths are the bytes given on the command line, whatever their encoding.
    std::string ScreenshotPath;       // save the 3D view as PNG when the program ends
    std::string ReportPath;           // write the JSON report when the program ends
    std::string DataFolder;           // look for the data files only here; empty: the usual folders
    std::optional<double> FrameTime;  // milliseconds each frame advances the frame clock by
    std::optional<TKeyScript> Keys;   // keys played instead of the keyboard's (needs FrameTime)
    std::optional<QSize> WindowSize;  // the window's size at the start; none: the designed size
    LandscapeSettings Landscape = ProgramLandscapeSettings();
    // A heightmap to walk instead of the random relief; no file: the random landscape.
    tHeightmapOptions Heightmap;
    TModelOptions Models;  // the user's own character and scenery
};

// Parses the program's arguments (the first being the program itself), as the
// bytes the command line holds: no text encoding comes between a path given and
// the file opened. Throws Exception with a message saying what is wrong for
// unknown options or bad values, landscape settings that cannot be built
// included. Sets helpRequested instead when --help or --version was asked for;
// helpText then holds what to print.
TRunOptions ParseRunOptions(const std::vector<std::string>& arguments, bool& helpRequested, QString& helpText);

// The window framework's own arguments ("-platform NAME" and the like) are
// left out of the program's options: they go to the framework unchanged.
std::vector<std::string> WithoutFrameworkArguments(const std::vector<std::string>& arguments);

// The largest width or height --window-size takes; the window also keeps
// within the screens and takes at least the room its controls need.
inline constexpr int kLargestWindowSide = 16384;

// The program's version, as --version prints it.
const char* ProgramVersion();
