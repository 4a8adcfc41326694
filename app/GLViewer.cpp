#include "app/GLViewer.h"

#include "scene/GLExtensions.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

void* ResolveGLFunction(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// The framebuffer bound now as an opaque picture, top row first.
QImage ReadOpaquePicture(QOpenGLFunctions& gl, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA in reversed order is the picture's 0xAARRGGBB, whatever the byte order.
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.bits());
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) row[x] |= 0xFF000000u;
    }
    return picture.mirrored();
}

}  // namespace

// The native window the view draws into. It never takes the keyboard focus:
// the keys stay with the window's controls, whatever was clicked.
class TGLViewer::TSurface : public QWindow {
public:
    explicit TSurface(TGLViewer& view) : view_(view) {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowDoesNotAcceptFocus);
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setDepthBufferSize(std::max(24, format.depthBufferSize()));
        format.setStencilBufferSize(std::max(8, format.stencilBufferSize()));
        setFormat(format);
    }

protected:
    void exposeEvent(QExposeEvent* /*event*/) override {
        if (isExposed()) view_.Paint();
    }

    void resizeEvent(QResizeEvent* event) override {
        QWindow::resizeEvent(event);
        view_.KeepSurfaceWithinView();
    }

    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return QWindow::event(event);
        view_.repaintPending_ = false;
        if (isExposed()) view_.Paint();
        return true;
    }

private:
    TGLViewer& view_;
};

TGLViewer::TGLViewer(QWidget* parent) : QWidget(parent), surface_(new TSurface(*this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    container_ = QWidget::createWindowContainer(surface_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(container_);
}

TGLViewer::~TGLViewer() {
    ReleaseGL();
    // The window goes while the view it reports to still exists.
    delete container_;
}

bool TGLViewer::MakeCurrentOnWindow() {
    if (!surface_->handle() || contextRefused_) return false;
    const bool first = !context_;
    if (first) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(surface_->format());
        if (!context->create()) {
            contextRefused_ = true;
            if (OnRenderError)
                OnRenderError(*this, "The 3D view has no OpenGL context: the driver refused to make one");
            return false;
        }
        context_ = std::move(context);
    }
    if (!context_->makeCurrent(surface_)) return false;
    if (first) {
        ReadGLExtensions(&ResolveGLFunction);
        LimitSizeToDriver();
    }
    return true;
}

bool TGLViewer::MakeCurrentAnywhere() {
    if (MakeCurrentOnWindow()) return true;
    // The context outlives the window (which goes when the top-level window
    // closes): without it, the context draws on a surface of no window.
    if (!context_) return false;
    if (!offscreen_) {
        offscreen_ = std::make_unique<QOffscreenSurface>();
        offscreen_->setFormat(context_->format());
        offscreen_->create();
    }
    return offscreen_->isValid() && context_->makeCurrent(offscreen_.get());
}

void TGLViewer::ReleaseGL() {
    if (!context_) return;
    if (MakeCurrentAnywhere()) {
        if (renderer_.World()) renderer_.World()->DestroyHandles();
        if (OnReleaseGL) OnReleaseGL(*this);
        context_->doneCurrent();
    }
    context_.reset();
}

void TGLViewer::LimitSizeToDriver() {
    // The view draws into its window and, for a screenshot, into a
    // framebuffer of its own size in pixels: never larger than the driver
    // can make one (or larger than it can draw into).
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0, texture = 0;
    QOpenGLFunctions* gl = context_->functions();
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

QSize TGLViewer::SizeInPixels() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(std::max(1, static_cast<int>(width() * ratio)), std::max(1, static_cast<int>(height() * ratio)));
}

bool TGLViewer::Draw() {
    const QSize size = SizeInPixels();
    try {
        renderer_.Render(size.width(), size.height());
    } catch (const std::exception& error) {
        if (OnRenderError) OnRenderError(*this, error.what());
        return false;
    }
    return true;
}

void TGLViewer::KeepSurfaceWithinView() {
    // The view's layout sizes the window. A larger size given from outside
    // (a tool resizing the X window itself) is taken back as soon as it is
    // known, before the expose that follows draws a frame at it: the driver
    // would make the window's buffers that large, gigabytes at 32767 x 32767,
    // where it fails.
    const QSize within = container_->size();
    if (surface_->width() > within.width() || surface_->height() > within.height())
        surface_->resize(surface_->size().boundedTo(within));
}

void TGLViewer::Paint() {
    repaintPending_ = false;
    if (!MakeCurrentOnWindow() || !Draw()) return;
    // A window not on the screen has nothing to show the frame in; it is drawn all the same.
    if (surface_->isExposed()) context_->swapBuffers(surface_);
    ++framesPainted_;
    if (OnFramePainted) OnFramePainted(*this, framesPainted_);
}

void TGLViewer::RequestRepaint() {
    if (repaintPending_) return;
    repaintPending_ = true;
    // Below the input events, as the widgets' own repaints are.
    QCoreApplication::postEvent(surface_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void TGLViewer::RepaintNow() { Paint(); }

QWindow* TGLViewer::Surface() const { return surface_; }

QImage TGLViewer::Screenshot() {
    if (!MakeCurrentAnywhere()) return {};
    const QSize size = SizeInPixels();
    QOpenGLFramebufferObject frame(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!frame.isValid() || !frame.bind()) return {};
    QImage picture;
    if (Draw()) picture = ReadOpaquePicture(*context_->functions(), size);
    frame.release();
    return picture;
}
