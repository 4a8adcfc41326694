// The program: opens the window on the generated landscape and runs until the
// window closes. Options for automated runs are described by --help.

#include "app/DataFolders.h"
#include "app/EventPump.h"
#include "app/GLViewer.h"
#include "app/QtCursorAccess.h"
#include "app/RunOptions.h"
#include "app/RunReport.h"
#include "app/VeldtrunnerWindow.h"
#include "app/X11Keyboard.h"
#include "scene/DataFile.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace {

// No frame-rate limit: buffer swaps do not wait for the vertical retrace.
void UseUnthrottledOpenGL() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

// Whether there is a display for the window framework to open; it aborts when there is none.
bool DisplayNamed(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The 3D view needs an OpenGL context; without one the window cannot even be shown.
bool OpenGLAvailable() {
    QOpenGLContext context;
    return context.create();
}

// Writes what the run asked for at its end; returns false when something could not be written.
bool FinishRun(TfVeldtrunner& window, const TRunOptions& options) {
    bool ok = true;
    const int frames = window.GLViewer1->FramesPainted();
    if (!options.ReportPath.isEmpty()) {
        try {
            WriteRunReport(BuildRunReport(window, frames), options.ReportPath.toStdString());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "veldtrunner: %s\n", error.what());
            ok = false;
        }
    }
    if (!options.ScreenshotPath.isEmpty()) {
        const QImage picture = window.GLViewer1->Screenshot();
        if (picture.isNull() || !picture.save(options.ScreenshotPath, "PNG")) {
            std::fprintf(stderr, "veldtrunner: cannot save the screenshot \"%s\"\n",
                         options.ScreenshotPath.toLocal8Bit().constData());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The options are read before the window framework starts, so that --help,
    // --version and bad options need no display.
    TRunOptions options;
    try {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
        bool helpRequested = false;
        QString helpText;
        options = ParseRunOptions(WithoutFrameworkArguments(arguments), helpRequested, helpText);
        if (helpRequested) {
            std::fputs(helpText.toLocal8Bit().constData(), stdout);
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", error.what());
        return 2;
    }

    if (!DisplayNamed(argc, argv)) {
        std::fputs("veldtrunner: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
    UseUnthrottledOpenGL();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldtrunner"));
    QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion()));
    try {
        SetDataFolders(ProgramDataFolders(options.DataFolder.toStdString(),
                                          QCoreApplication::applicationDirPath().toStdString(),
                                          std::filesystem::current_path()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veldtrunner: %s\n", error.what());
        return 2;
    }

    if (!OpenGLAvailable()) {
        std::fprintf(stderr, "veldtrunner: OpenGL is not available on the display platform \"%s\"\n",
                     QApplication::platformName().toLocal8Bit().constData());
        return 1;
    }

    std::unique_ptr<TKeyboard> keyboard = CreatePlatformKeyboard();
    TQtCursorAccess cursor;
    TEventPump pump;
    TWindowServices services;
    services.Keyboard = keyboard.get();
    services.Cursor = &cursor;
    services.MessagePump = [&pump] { pump(); };
    services.Landscape = options.Landscape;

    TfVeldtrunner window(services);
    window.SetFrameLimit(options.Frames);
    window.show();
    const int exitCode = QApplication::exec();
    if (!FinishRun(window, options)) return 1;
    return exitCode;
}
