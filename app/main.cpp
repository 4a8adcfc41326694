// The program: opens the window on the generated landscape and runs until the
// window closes. Options for automated runs are described by --help.

#include "app/DataFolders.h"
#include "app/EventPump.h"
#include "app/GLViewer.h"
#include "app/QtCursorAccess.h"
#include "app/RunOptions.h"
#include "app/RunReport.h"
#include "app/SignalEnding.h"
#include "app/VeldtrunnerWindow.h"
#include "app/X11Display.h"
#include "app/X11Keyboard.h"
#include "base/EndingSignals.h"
#include "base/FileWriting.h"
#include "base/PrintableText.h"
#include "base/StandardDescriptors.h"
#include "scene/DataFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A software OpenGL driver takes the memory for a frame's triangles from the
// heap and gives it back when the frame is drawn. The C library would hand
// that memory back to the system after each frame and fault it in again page
// by page in the next, which with a detailed character cost more than the
// drawing itself; up to this much free memory stays with the program instead.
void KeepFrameMemoryBetweenFrames() {
    constexpr int kKeptFreeBytes = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

// No frame-rate limit: buffer swaps do not wait for the vertical retrace.
void UseUnthrottledOpenGL() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

// The value of the window framework's option name ("-platform", "-display")
// among the arguments, or nothing.
std::optional<QString> FrameworkOption(int argc, char* argv[], const char* name) {
    std::optional<QString> value;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--", 2) == 0) ++argument;
        if (std::strcmp(argument, name) == 0) value = QString::fromLocal8Bit(argv[++i]);
    }
    return value;
}

// The display platforms whose plugins the window framework can load, also from
// pluginFolder (the folder named by -platformpluginpath or QT_QPA_PLATFORM_PLUGIN_PATH).
QStringList AvailablePlatforms(const QString& pluginFolder) {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    folders << pluginFolder;
    QStringList names;
    for (const QString& folder : folders) {
        for (const QString& file : QDir(folder).entryList({QStringLiteral("libq*.so")}, QDir::Files)) {
            const QString name = file.mid(4, file.size() - 7);
            if (!names.contains(name)) names << name;
        }
    }
    return names;
}

// The window framework aborts the process when it cannot open its display
// platform, so what it needs is checked before it starts: a platform plugin
// that exists and, for X11, a display server that answers. Returns the reason
// the window cannot open, or nothing; an X11 connection the check opened is
// left in x11Connection, for the caller to hold until the framework has its own.
std::optional<std::string> DisplayProblem(int argc, char* argv[], std::unique_ptr<TX11Connection>& x11Connection) {
    const QString platformList =
        FrameworkOption(argc, argv, "-platform").value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    const QString display = FrameworkOption(argc, argv, "-display").value_or(qEnvironmentVariable("DISPLAY"));
    // "name:options", or several such separated by ';' to be tried in turn.
    QStringList platforms;
    for (const QString& entry : platformList.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0);
    const QStringList available =
        AvailablePlatforms(FrameworkOption(argc, argv, "-platformpluginpath")
                               .value_or(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH")));
    // Without a platform named the framework takes X11, or Wayland first in a Wayland session.
    bool x11 = platforms.isEmpty() &&
               !(qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") &&
                 !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && available.contains(QStringLiteral("wayland")));
    // Where no plugin is found at all they are installed in a way not known
    // here: the framework is left to find them.
    if (!platforms.isEmpty() && !available.isEmpty()) {
        QStringList usable;
        for (const QString& name : platforms)
            if (available.contains(name)) usable << name;
        if (usable.isEmpty())
            return "the display platform \"" + platformList.toStdString() +
                   "\" is not available (available: " + available.join(QStringLiteral(", ")).toStdString() + ")";
        // Only a lone X11 platform is checked further; with others to fall back on, the framework tries them.
        x11 = usable == QStringList{QStringLiteral("xcb")};
    }
    if (x11) {
        if (display.isEmpty()) return "no display to show the window on (DISPLAY is not set)";
        x11Connection = std::make_unique<TX11Connection>(display.toLocal8Bit().toStdString());
        if (!x11Connection->IsOpen()) return "cannot connect to the X display \"" + display.toStdString() + "\"";
    }
    return std::nullopt;
}

// The 3D view needs an OpenGL context; without one the window cannot even be shown.
bool OpenGLAvailable() {
    QOpenGLContext context;
    return context.create();
}

// How the run ended, in its report: the window closed (Esc, its close box,
// --frames) or a signal ended it.
void AddEnding(nlohmann::json& report, std::optional<int> signal) {
    report["ended_by"] = signal ? "signal" : "window";
    report["signal"] = signal ? nlohmann::json(SignalName(*signal)) : nlohmann::json();
}

// Writes what the run asked for at its end, all of it or none; returns false
// when something could not be written. signal is the signal that ended the
// run, if one did. A run that a signal ended during its start-up (before the
// first activation) has no picture to save: its screenshot is left out.
bool FinishRun(TfVeldtrunner& window, const TRunOptions& options, std::optional<int> signal) {
    const bool startupDone = !window.Game().FirstActivation();
    try {
        AtomicFileSet outputs;
        if (!options.ReportPath.empty()) {
            nlohmann::json report = BuildRunReport(window, window.FramesShown());
            AddEnding(report, signal);
            outputs.Write(options.ReportPath, RunReportText(report));
        }
        if (!options.ScreenshotPath.empty() && signal && !startupDone) {
            std::fprintf(stderr, "veldtrunner: %s came during the start-up: no screenshot is saved\n",
                         SignalName(*signal).c_str());
        } else if (!options.ScreenshotPath.empty()) {
            const std::string& path = options.ScreenshotPath;
            const QImage picture = window.GLViewer1->Screenshot();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (picture.isNull() || !picture.save(&buffer, "PNG"))
                throw EFileWriteError(path, "the 3D view could not be read back as a picture");
            outputs.Write(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        }
        outputs.Commit();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
        return false;
    }
    return true;
}

// Ends a run that a signal stopped before its window existed: the report
// (when one was asked for) says so; returns the exit status.
int EndBeforeTheWindow(int signal, const TRunOptions& options) {
    if (!options.ReportPath.empty()) {
        nlohmann::json report = {{"frames", 0}, {"startup_error", nullptr}};
        AddEnding(report, signal);
        try {
            WriteRunReport(report, options.ReportPath);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
            return 1;
        }
    }
    return SignalExitStatus(signal);
}

// Says why the window cannot open, on standard error and in the report when
// one was asked for; returns the exit status of such a run.
int FailBeforeTheWindow(const std::string& reason, const TRunOptions& options) {
    std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(reason).c_str());
    if (!options.ReportPath.empty()) {
        try {
            WriteRunReport(BuildStartupFailureReport(reason), options.ReportPath);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything else: the standard descriptors are taken (a closed
    // standard error would otherwise go to the first file or connection
    // opened, the X server's), and a signal from now on ends the run in order.
    OpenClosedStandardDescriptors();
    try {
        InstallSignalEnding();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
        return 1;
    }

    const auto programStart = std::chrono::steady_clock::now();
    // The options are read before the window framework starts, so that --help,
    // --version and bad options need no display.
    TRunOptions options;
    try {
        // As bytes: a path that is not valid text in the locale's encoding
        // still names exactly the file the user gave.
        const std::vector<std::string> arguments(argv, argv + argc);
        bool helpRequested = false;
        QString helpText;
        options = ParseRunOptions(WithoutFrameworkArguments(arguments), helpRequested, helpText);
        if (helpRequested) {
            std::fputs(helpText.toLocal8Bit().constData(), stdout);
            return 0;
        }
        // Refused before the run rather than after it: a missing folder, a
        // folder named as a file, one file for both outputs.
        std::vector<std::filesystem::path> outputs;
        for (const std::string& path : {options.ReportPath, options.ScreenshotPath})
            if (!path.empty()) outputs.push_back(path);
        CheckOutputPaths(outputs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
        return 2;
    }

    if (const std::optional<int> signal = ArrivedSignal()) return EndBeforeTheWindow(*signal, options);
    std::unique_ptr<TX11Connection> displayCheck;
    if (const std::optional<std::string> problem = DisplayProblem(argc, argv, displayCheck))
        return FailBeforeTheWindow(*problem, options);
    KeepFrameMemoryBetweenFrames();
    UseUnthrottledOpenGL();
    QApplication application(argc, argv);
    displayCheck.reset();
    QApplication::setApplicationName(QStringLiteral("veldtrunner"));
    QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion()));
    try {
        SetDataFolders(ProgramDataFolders(options.DataFolder,
                                          QCoreApplication::applicationDirPath().toStdString(),
                                          std::filesystem::current_path()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(error.what()).c_str());
        return 2;
    }

    if (!OpenGLAvailable())
        return FailBeforeTheWindow(
            "OpenGL is not available on the display platform \"" + QApplication::platformName().toStdString() + "\"",
            options);
    if (const std::optional<int> signal = ArrivedSignal()) return EndBeforeTheWindow(*signal, options);

    std::unique_ptr<TKeyboard> keyboard =
        options.Keys ? std::make_unique<TScriptedKeyboard>(*options.Keys) : CreatePlatformKeyboard();
    TQtCursorAccess cursor;
    TEventPump pump;
    // A signal stops the landscape build at its next cell.
    pump.SetStopRequested([] { return ArrivedSignal().has_value(); });
    TWindowServices services;
    services.Keyboard = keyboard.get();
    services.Cursor = &cursor;
    services.MessagePump = [&pump] { pump(); };
    services.Landscape = options.Landscape;
    services.Heightmap = options.Heightmap;
    services.Models = options.Models;
    services.FixedFrameTime = options.FrameTime;
    // The window shows at once and draws while the landscape builds; runs
    // that must repeat exactly wait for it instead, and their first frame shows it.
    services.BuildsLandscapeAside = !options.FrameTime;
    services.ProgramStart = programStart;
    // Automated runs repeat exactly: what a person's runs remembered stays out of them.
    services.RemembersSettings = !options.Frames && options.ScreenshotPath.empty();

    // SIGINT, SIGTERM and SIGHUP end the run as Esc does, once the window is
    // up; one that comes during the start-up stops it (the build at its next
    // cell) and the window is never shown.
    TfVeldtrunner* shownWindow = nullptr;
    TSignalNotifier signalNotifier([&shownWindow](int) {
        if (shownWindow) shownWindow->close();
    });
    TfVeldtrunner window(services);
    if (const std::optional<int> signal = ArrivedSignal()) {
        if (!FinishRun(window, options, signal)) return 1;
        return SignalExitStatus(*signal);
    }
    // The error box tells a person; standard error and the exit status tell
    // an automated run, which may never see the box.
    if (window.StartupError()) std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(*window.StartupError()).c_str());
    window.SetFrameLimit(options.Frames);
    if (options.WindowSize) window.resize(*options.WindowSize);
    window.show();
    shownWindow = &window;
    std::unique_ptr<TX11SizeLimit> sizeLimit;
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) sizeLimit = std::make_unique<TX11SizeLimit>(window);
    const int exitCode = QApplication::exec();
    const std::optional<int> signal = ArrivedSignal();
    if (!FinishRun(window, options, signal)) return 1;
    if (signal) return SignalExitStatus(*signal);
    if (window.StartupError()) return 1;
    return exitCode;
}
