// The reference of the program's start-up: a Qt program that opens one window
// with an OpenGL surface, clears it once in the sky colour, shows that frame
// and ends. What the program's start-up costs beyond this is its own.

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QTimer>

namespace {

class TEmptyWindow : public QOpenGLWindow {
protected:
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(166 / 255.0f, 202 / 255.0f, 240 / 255.0f, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    TEmptyWindow window;
    window.resize(482, 322);
    // The frame is on the screen once it was swapped: end then.
    QObject::connect(&window, &QOpenGLWindow::frameSwapped, &application, &QGuiApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return application.exec();
}
