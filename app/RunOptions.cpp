/*
 * Turns the command line into a TRunOptions. WithoutFrameworkArguments drops the words meant for
 * Qt; ParseRunOptions does not call it, so a caller has to do that beforehand. ParseRunOptions
 * registers the options, parses, answers help and version, then checks the simple values and
 * copies them into the result, ending with the checks of heightmap, landscape and model settings.
 * The parser's own errors are turned into Exception, so a caller need not know CLI11.
 */
#include "app/RunOptions.h"

#include "base/Exceptions.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/options/LandscapeOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <set>

namespace {

// Arguments QGuiApplication and QApplication take for themselves, with a value or without.
const std::set<std::string> kFrameworkOptionsWithValue = {"-platform",      "-platformpluginpath",
                                                      "-platformtheme", "-plugin",
                                                      "-display",       "-qwindowgeometry",
                                                      "-geometry",      "-qwindowtitle",
                                                      "-title",         "-qwindowicon",
                                                      "-icon",          "-style",
                                                      "-stylesheet",    "-session"};
const std::set<std::string> kFrameworkFlags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

}  // namespace

const char* ProgramVersion() { return "1.0"; }

// A value option takes the following word with it, whatever that word is, while a flag goes alone.
// From "veldtrunner --style fusion -sync --frames 5" there remain "veldtrunner", "--frames" and
// "5".
std::vector<std::string> WithoutFrameworkArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Qt also accepts its options with two dashes; ours never clash with them.
        std::string name = arguments[i];
        // The dash is taken off a copy used for the lookup; a word that is kept goes into the
        // result as it was typed.
        if (name.rfind("--", 0) == 0) name.erase(0, 1);
        // A value option standing last has no word to take along, so it is not skipped here and
        // stays in the list.
        if (kFrameworkOptionsWithValue.count(name) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (kFrameworkFlags.count(name)) continue;
        kept.push_back(arguments[i]);
    }
    return kept;
}

TRunOptions ParseRunOptions(const std::vector<std::string>& arguments, bool& helpRequested, QString& helpText) {
    helpRequested = false;
    TRunOptions options;
    // Optionals tell an option left out from one given as 0, so the range checks below run only on
    // values that were typed.
    std::optional<int> frames;
    std::optional<double> frameTime;
    std::optional<std::string> keys;
    std::vector<int> windowSize;
    std::string screenshot, report, data;
    bool version = false;

    CLI::App app{
        "Walk over a generated desert landscape.\n"
        "Without landscape options it is the program's own landscape, the same on every run;\n"
        "with them it is the landscape veldt-landscape builds from the same options.",
        "veldtrunner"};
    UseLandscapeHelpFormat(app);
    app.add_option("--frames", frames, "End the program after N painted frames, counted from the window's first activation")->type_name("N");
    app.add_option("--frame-time", frameTime,
                   "Advance the frame clock by exactly MS milliseconds per frame instead of the time that "
                   "passed, painting each frame before the next: the animation, the movement and the "
                   "caption's frame rate follow it, so that two runs with the same --frames give the same "
                   "screenshot and report")
        ->type_name("MS");
    app.add_option("--keys", keys,
                   "Play these keys instead of the keyboard's (needs --frame-time): KEY:FRAME or "
                   "KEY:FIRST-LAST, comma-separated, frames counted from 1, e.g. Up:10-60,Shift:30-60,F8:70. "
                   "Keys: Up, Down, Left, Right, Shift, Ctrl, Esc, F7, F8, letters and digits")
        ->type_name("SCRIPT");
    app.add_option("--window-size", windowSize,
                   "Open the window with a client area of W x H pixels (the tool strip on top, the 3D view "
                   "below it) instead of 482 x 322; the window keeps within the screens and takes at least the "
                   "room its controls need")
        ->expected(2)
        ->type_name("W H");
    app.add_option("--screenshot", screenshot, "Save the 3D view as a PNG image at PATH on exit")->type_name("PATH");
    app.add_option("--report", report, "Write a JSON report of the final state to PATH on exit")->type_name("PATH");
    app.add_option("--data", data,
                   "Read the data files from DIR only (default: the working directory, then the data folder "
                   "of the build or installation)")
        ->type_name("DIR");
    app.add_flag("--version", version, "Print the program's version and exit");
    // These helpers get members of options directly, and no later line here copies landscape,
    // heightmap or model values from locals. Landscape starts as the program's own settings
    // through its default initializer.
    AddModelOptions(app, options.Models);
    AddLandscapeOptions(app, options.Landscape, "Settings of the landscape (as veldt-landscape takes them)");
    AddHeightmapOptions(app, options.Heightmap, "--heightmap",
                        "Walk this heightmap instead of the random relief: a grey PNG picture (8 or 16 bits) or raw "
                        "little-endian samples (16-bit, or 32-bit floats as veldt-landscape --raw writes them); the "
                        "character starts at its centre. Land cover, light and shadows follow the landscape options");

    // For "veldtrunner --frames 5" the reversed list is "5", "--frames", "veldtrunner"; pop_back
    // then removes the program's name, which would otherwise be parsed as an argument.
    std::vector<std::string> words(arguments.rbegin(), arguments.rend());  // CLI11 takes them last first
    if (!words.empty()) words.pop_back();                                 // the program itself
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to stand first; otherwise --help
        // would end as an Exception. The options returned here have not been through the checks
        // below, so a caller must look at helpRequested before using them.
        helpRequested = true;
        helpText = QString::fromStdString(app.help());
        return options;
    } catch (const CLI::ParseError& error) {
        throw Exception(error.what());
    }
    // Comes after parsing but before the checks: an unknown option beside --version still throws,
    // while an out-of-range value such as --frames 0 does not stop the version from being printed.
    if (version) {
        helpRequested = true;
        helpText = QStringLiteral("veldtrunner %1\n").arg(QString::fromLatin1(ProgramVersion()));
        return options;
    }

    if (frames) {
        if (*frames < 1)
            throw Exception("--frames needs a whole number of at least 1, not \"" + std::to_string(*frames) + "\"");
        options.Frames = frames;
    }
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused too. The message quotes the option's text because std::to_string keeps six
    // decimals and would show 0.0000001 as 0.000000.
    if (frameTime) {
        // Up to a minute a frame; less than a microsecond would not move anything.
        if (!(*frameTime >= 0.001 && *frameTime <= 60000))
            throw Exception("--frame-time needs a number of milliseconds from 0.001 to 60000, not \"" +
                            app.get_option("--frame-time")->as<std::string>() + "\"");
        options.FrameTime = frameTime;
    }
    if (keys) {
        if (!frameTime) throw Exception("--keys needs --frame-time: the script counts the frames of the frame clock");
        try {
            // The script parser's message is thrown again with the option's name in front, so that
            // the user sees which argument it is about.
            options.Keys = TKeyScript::Parse(*keys);
        } catch (const Exception& error) {
            throw Exception(std::string("--keys: ") + error.what());
        }
    }
    // With expected(2) the parser refuses a single number, so a list that is not empty has both
    // elements read below.
    if (!windowSize.empty()) {
        for (const int side : windowSize)
            if (side < 1 || side > kLargestWindowSide)
                throw Exception("--window-size needs a width and a height of 1 to " +
                                std::to_string(kLargestWindowSide) + " pixels, not \"" + std::to_string(side) + "\"");
        options.WindowSize = QSize(windowSize[0], windowSize[1]);
    }
    // The table holds references, so value shows what the parser stored and writing target fills
    // options itself.
    const struct {
        const char* option;
        const std::string& value;
        std::string& target;
        const char* needs;
    } paths[] = {{"--screenshot", screenshot, options.ScreenshotPath, "a file path"},
                 {"--report", report, options.ReportPath, "a file path"},
                 {"--data", data, options.DataFolder, "a folder"}};
    for (const auto& path : paths) {
        // Counting occurrences separates an option left out, which keeps its empty default, from
        // one given with an empty value, which is an error.
        if (app.count(path.option) == 0) continue;
        if (path.value.empty()) throw Exception(std::string(path.option) + " needs " + path.needs);
        path.target = path.value;
    }
    CheckHeightmapOptions(app, options.Heightmap, "--heightmap", options.Landscape);
    ValidateLandscapeSettings(options.Landscape);
    ValidateModelOptions(options.Models);
    return options;
}
