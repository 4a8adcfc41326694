#include "app/GLViewer.h"

#include "scene/GLExtensions.h"

#include <QOpenGLContext>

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
    if (context()) ReleaseGL();
}

void TGLViewer::ReleaseGL() {
    makeCurrent();
    if (renderer_.World()) renderer_.World()->DestroyHandles();
    if (OnReleaseGL) OnReleaseGL(*this);
    doneCurrent();
}

void TGLViewer::initializeGL() {
    ReadGLExtensions(&ResolveGLFunction);
    // The context goes away with the widget's top-level window; free what lives in it first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ReleaseGL(); });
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
