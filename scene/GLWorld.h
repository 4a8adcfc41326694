#pragma once
// The world (the scene's object tree) and the renderer that draws it through a
// camera into the current OpenGL context.

#include <functional>
#include <memory>

#include "scene/GLSceneObject.h"

enum TGLObjectsSorting { osNone, osRenderFarthestFirst, osRenderBlendedLast };

class TGLWorld {
public:
    TGLWorld();
    ~TGLWorld();
    TGLWorld(const TGLWorld&) = delete;
    TGLWorld& operator=(const TGLWorld&) = delete;

    // The root of the object tree; top-level objects are its children.
    TGLBaseSceneObject& Objects() { return *objects_; }
    const TGLBaseSceneObject& Objects() const { return *objects_; }

    // Drawing order of siblings. Objects are always drawn in tree order; the
    // setting is kept for the host's information.
    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    void SetObjectsSorting(TGLObjectsSorting sorting) { objectsSorting_ = sorting; }

    // Advances every object by one tick (see TGLBaseSceneObject::DoProgress).
    void Progress(double deltaTime, double newTime) { objects_->DoProgress(deltaTime, newTime); }

    // Called when an object of the tree reports a change (sender is that object).
    std::function<void(TGLBaseSceneObject& sender)> OnChange;

    // Frees the OpenGL handles of every object (call with the context current).
    void DestroyHandles() { objects_->DestroyHandles(); }

private:
    std::unique_ptr<TGLBaseSceneObject> objects_;
    TGLObjectsSorting objectsSorting_ = osNone;
};

// Draws a world through a camera: clears to the background colour, sets the
// camera's projection, the lights and the fog, draws the visible objects, and
// counts frames for the frame rate.
class TGLSceneRenderer {
public:
    using TClock = std::function<double()>;  // seconds, monotonic

    TGLSceneRenderer();

    TGLWorld* World() const { return world_; }
    void SetWorld(TGLWorld* world) { world_ = world; }
    TGLCamera* Camera() const { return camera_; }
    void SetCamera(TGLCamera* camera) { camera_ = camera; }

    const TColorVector& BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(const TColorVector& color) { backgroundColor_ = color; }

    // Linear fog from FogStart to FogEnd (eye distance).
    bool FogEnable() const { return fogEnable_; }
    void SetFogEnable(bool enable) { fogEnable_ = enable; }
    const TColorVector& FogColor() const { return fogColor_; }
    void SetFogColor(const TColorVector& color) { fogColor_ = color; }
    float FogStart() const { return fogStart_; }
    void SetFogStart(float start) { fogStart_ = start; }
    float FogEnd() const { return fogEnd_; }
    void SetFogEnd(float end) { fogEnd_ = end; }

    // Renders one frame of width x height pixels into the current context's
    // current framebuffer. Without a world or camera only the background is
    // cleared. Sizes of 0 or less raise an Exception.
    void Render(int width, int height);
    // The context information of the last frame.
    const TRenderContextInfo& LastRenderContext() const { return rci_; }

    // Frames rendered since the last reset divided by the seconds since then
    // (0 when no time has passed).
    float FrameRate() const;
    void ResetFrameRate();
    int FramesRendered() const { return frames_; }

    // Replaces the clock the frame rate is measured with (tests).
    void SetClock(TClock clock);

private:
    void SetupLights(const TGLBaseSceneObject& object, int& nextLight);

    TGLWorld* world_ = nullptr;
    TGLCamera* camera_ = nullptr;
    TColorVector backgroundColor_ = ColorMake(0, 0, 0);
    bool fogEnable_ = false;
    TColorVector fogColor_ = ColorMake(0, 0, 0);
    float fogStart_ = 10;
    float fogEnd_ = 1000;
    TRenderContextInfo rci_;
    TClock clock_;
    double resetTime_ = 0;
    int frames_ = 0;
};

// Seconds from std::chrono::steady_clock.
double SteadyClockSeconds();
