#pragma once
// Command-line options for automated runs. With none given the program behaves
// as a person uses it.

#include <QString>
#include <QStringList>
#include <optional>

struct TRunOptions {
    std::optional<int> Frames;  // end the program after this many painted frames
    QString ScreenshotPath;     // save the 3D view as PNG when the program ends
    QString ReportPath;         // write the JSON report when the program ends
    bool LandCover = false;     // build the landscape with a generated, lit texture per tile
};

// Parses the program's arguments (the first being the program itself). Throws
// Exception with a message saying what is wrong for unknown options or bad values.
// Sets helpRequested instead when --help was asked for; helpText then holds the usage.
TRunOptions ParseRunOptions(const QStringList& arguments, bool& helpRequested, QString& helpText);
