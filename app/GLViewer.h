#pragma once
// The 3D view: the window's world drawn through its current camera, with the
// background colour and fog of the view. It draws straight into a native
// window of its own, with its own OpenGL context, held by a widget for the
// window's layout: every frame goes to the screen as it is drawn, not into an
// offscreen buffer that the widgets then compose.

#include "scene/GLWorld.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QOffscreenSurface;
class QOpenGLContext;
class QWindow;

class TGLViewer : public QWidget {
public:
    explicit TGLViewer(QWidget* parent = nullptr);
    ~TGLViewer() override;

    // The renderer holds the world, the camera, the background colour and the fog.
    TGLSceneRenderer& Buffer() { return renderer_; }
    const TGLSceneRenderer& Buffer() const { return renderer_; }
    TGLCamera* Camera() const { return renderer_.Camera(); }
    // The view renders through camera from the next paint on.
    void SetCamera(TGLCamera* camera) { renderer_.SetCamera(camera); }

    // Marks the view for repainting; the paint happens when the event loop next runs.
    void RequestRepaint();
    // Paints the view synchronously before returning.
    void RepaintNow();

    float FrameRate() const { return renderer_.FrameRate(); }
    void ResetFrameRate() { renderer_.ResetFrameRate(); }
    // The native window the view draws into (events such as drops arrive there).
    QWindow* Surface() const;

    // Frames painted since the view was created.
    int FramesPainted() const { return framesPainted_; }

    // A frame of the view as it is now, drawn for the picture (a null image
    // when the view has no window to draw with yet).
    QImage Screenshot();

    // Called after every painted frame with the number of frames painted so far.
    std::function<void(TGLViewer& sender, int framesPainted)> OnFramePainted;
    // Called when drawing a frame failed, with the error's message.
    std::function<void(TGLViewer& sender, const std::string& message)> OnRenderError;
    // Called with the view's context current before the context goes away, to
    // free what else was created in it (textures of a material library...).
    std::function<void(TGLViewer& sender)> OnReleaseGL;

private:
    class TSurface;
    friend class TSurface;

    // Makes the view's context current on its window, creating the context
    // the first time; false while the window does not exist.
    bool MakeCurrentOnWindow();
    // Makes the context current on the window, or where the window is gone
    // on a surface of no window; false before the context was made.
    bool MakeCurrentAnywhere();
    // Draws a frame into the window and shows it.
    void Paint();
    // Shrinks the window back where it is larger than the place the view's layout gives it.
    void KeepSurfaceWithinView();
    // Draws a frame at the view's size in pixels; false (and OnRenderError) when drawing failed.
    bool Draw();
    QSize SizeInPixels() const;
    // Keeps the view within the largest framebuffer the driver can render into.
    void LimitSizeToDriver();
    // Frees what was created in the view's context, with the context made current.
    void ReleaseGL();

    TGLSceneRenderer renderer_;
    TSurface* surface_ = nullptr;   // owned by container_
    QWidget* container_ = nullptr;  // holds the window in the view's layout
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    bool contextRefused_ = false;
    bool repaintPending_ = false;
    int framesPainted_ = 0;
};
