// The reference of the program's start-up and frames: a Qt program that opens
// one native OpenGL window (QOpenGLWindow, the cheapest way to show a GL frame
// with Qt), clears it in the sky colour, shows that frame and ends. What the
// program costs beyond this is its own.
//
//   empty_gl_window [--frames N] [--size W H]
//
// --frames N shows N frames, each requested once the one before was swapped
// (default 1); --size the window's size (default 482 x 322, the program's).

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QSurfaceFormat>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class TEmptyWindow : public QOpenGLWindow {
protected:
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(166 / 255.0f, 202 / 255.0f, 240 / 255.0f, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// A whole number of at least 1 from text, or 0.
int Count(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value >= 1 && value <= 1000000) ? static_cast<int>(value) : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    int frames = 1, width = 482, height = 322;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = Count(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            width = Count(argv[++i]);
            height = Count(argv[++i]);
        } else {
            frames = 0;
        }
        if (frames == 0 || width == 0 || height == 0) {
            std::fputs("usage: empty_gl_window [--frames N] [--size W H]\n", stderr);
            return 2;
        }
    }
    // As the program: a compatibility context with depth, swaps not tied to the retrace.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);

    QGuiApplication application(argc, argv);
    TEmptyWindow window;
    window.resize(width, height);
    // Each frame is on the screen once it was swapped: the next is asked for
    // then, and after the last the program ends.
    int shown = 0;
    QObject::connect(
        &window, &QOpenGLWindow::frameSwapped, &application,
        [&] {
            if (++shown >= frames) QGuiApplication::quit();
            else window.update();
        },
        Qt::QueuedConnection);
    window.show();
    return application.exec();
}
