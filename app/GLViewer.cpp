#include "app/GLViewer.h"

#include "scene/GLExtensions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <exception>

namespace {

void* ResolveGLFunction(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

TGLViewer::TGLViewer(QWidget* parent) : QOpenGLWidget(parent) {}

TGLViewer::~TGLViewer() {
    if (!context()) return;
    // The base class destroys the context after this destructor has run: its
    // signal must not reach this half-destroyed viewer.
    disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    ReleaseGL();
}

void TGLViewer::ReleaseGL() {
    makeCurrent();
    if (renderer_.World()) renderer_.World()->DestroyHandles();
    if (OnReleaseGL) OnReleaseGL(*this);
    doneCurrent();
}

void TGLViewer::initializeGL() {
    ReadGLExtensions(&ResolveGLFunction);
    LimitSizeToDriver();
    // The context goes away with the widget's top-level window; free what lives in it first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ReleaseGL(); });
}

void TGLViewer::LimitSizeToDriver() {
    // The view renders into a texture of its own size in pixels: never larger
    // than the driver can make one (or larger than it can draw into).
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0, texture = 0;
    QOpenGLFunctions* gl = context()->functions();
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    auto limit = [ratio](std::initializer_list<GLint> sizes) {
        GLint pixels = QWIDGETSIZE_MAX;
        for (GLint size : sizes)
            if (size > 0) pixels = std::min(pixels, size);
        return static_cast<int>(pixels / ratio);
    };
    setMaximumSize(maximumSize().boundedTo(
        QSize(limit({viewport[0], renderbuffer, texture}), limit({viewport[1], renderbuffer, texture}))));
}

void TGLViewer::paintGL() {
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, static_cast<int>(width() * ratio));
    const int h = std::max(1, static_cast<int>(height() * ratio));
    try {
        renderer_.Render(w, h);
    } catch (const std::exception& error) {
        if (OnRenderError) OnRenderError(*this, error.what());
        return;
    }
    ++framesPainted_;
    if (OnFramePainted) OnFramePainted(*this, framesPainted_);
}

void TGLViewer::RepaintNow() {
    const int before = framesPainted_;
    repaint();
    // A view that renders into a texture may leave the paint to the next
    // composition of its window; render the frame here then, and show it with the next one.
    if (framesPainted_ == before) {
        grabFramebuffer();
        update();
    }
}

QImage TGLViewer::Screenshot() { return grabFramebuffer(); }
