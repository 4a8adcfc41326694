#pragma once
// The 3D view: an OpenGL widget that draws the window's world through its
// current camera, with the background colour and fog of the view.

#include "scene/GLWorld.h"

#include <QImage>
#include <QOpenGLWidget>
#include <functional>
#include <string>

class TGLViewer : public QOpenGLWidget {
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
    void RequestRepaint() { update(); }
    // Paints the view synchronously before returning.
    void RepaintNow();

    float FrameRate() const { return renderer_.FrameRate(); }
    void ResetFrameRate() { renderer_.ResetFrameRate(); }
    // Frames painted since the view was created.
    int FramesPainted() const { return framesPainted_; }

    // The view's current picture (renders a frame when none was painted yet).
    QImage Screenshot();

    // Called after every painted frame with the number of frames painted so far.
    std::function<void(TGLViewer& sender, int framesPainted)> OnFramePainted;
    // Called when drawing a frame failed, with the error's message.
    std::function<void(TGLViewer& sender, const std::string& message)> OnRenderError;
    // Called with the view's context current before the context goes away, to
    // free what else was created in it (textures of a material library...).
    std::function<void(TGLViewer& sender)> OnReleaseGL;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // Keeps the view within the largest framebuffer the driver can render into.
    void LimitSizeToDriver();
    // Frees what was created in the view's context, with the context made current.
    void ReleaseGL();

    TGLSceneRenderer renderer_;
    int framesPainted_ = 0;
};
