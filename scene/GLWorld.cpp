/*
 * Draws a world through a camera with OpenGL and measures the frame rate. Render derives the
 * frame's matrices and clipping data from the camera, sets up lights and fog, then hands one
 * context down the object tree. The world owns the root of that tree, and the frame counter and
 * its start time are reset together.
 */
#include "scene/GLWorld.h"

#include <GL/gl.h>

#include <chrono>
#include <cmath>

#include "base/Exceptions.h"

double SteadyClockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- TGLWorld ----

TGLWorld::TGLWorld() : objects_(std::make_unique<TGLBaseSceneObject>()) {
    objects_->SetName("Objects");
    objects_->world_ = this;
}

TGLWorld::~TGLWorld() = default;

// ---- TGLSceneRenderer ----

namespace {

constexpr int kMaxLights = 8;

}  // namespace

// Members initialise in declaration order, so clock_ must be declared before resetTime_, which
// calls it.
TGLSceneRenderer::TGLSceneRenderer() : clock_(SteadyClockSeconds), resetTime_(clock_()) {}

void TGLSceneRenderer::SetClock(TClock clock) {
    // An empty clock selects the steady one. Counting restarts because two clocks need not share a
    // zero point.
    clock_ = clock ? std::move(clock) : TClock(SteadyClockSeconds);
    ResetFrameRate();
}

float TGLSceneRenderer::FrameRate() const {
    const double elapsed = clock_() - resetTime_;
    // 120 frames over 2 seconds give 60; the test avoids dividing by zero.
    return elapsed > 0 ? static_cast<float>(frames_ / elapsed) : 0.0f;
}

void TGLSceneRenderer::ResetFrameRate() {
    frames_ = 0;
    resetTime_ = clock_();
}

// Walks depth first, parent before children, so tree order decides which eight shining lights get
// a number. Visible is not consulted.
void TGLSceneRenderer::SetupLights(const TGLBaseSceneObject& object, int& nextLight) {
    if (nextLight >= kMaxLights) return;
    if (auto light = dynamic_cast<const TGLLightSource*>(&object); light && light->Shining())
        light->SetupGLLight(static_cast<GLenum>(GL_LIGHT0 + nextLight++));
    for (int i = 0; i < object.Count(); ++i) SetupLights(object.Children(i), nextLight);
}

void TGLSceneRenderer::Render(int width, int height) {
    if (width <= 0 || height <= 0)
        throw Exception("Invalid view size " + std::to_string(width) + " x " + std::to_string(height));
    glViewport(0, 0, width, height);
    glClearColor(backgroundColor_.x, backgroundColor_.y, backgroundColor_.z, backgroundColor_.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++frames_;
    if (!world_) return;
    // Comes before the camera check, so per-frame counts restart even when nothing is drawn.
    world_->Objects().BeginFrame();
    if (!camera_) return;

    TRenderContextInfo rci;
    const TFrustumSize size = camera_->ComputeFrustum(width, height);
    rci.viewPortWidth = width;
    rci.viewPortHeight = height;
    rci.viewMatrix = camera_->ViewMatrix();
    rci.projectionMatrix = camera_->ProjectionMatrix(width, height);
    rci.cameraPosition = camera_->WorldPosition();
    rci.cameraDirection = camera_->WorldDirection();
    // The view matrix's second column is the camera's up axis.
    rci.cameraUp = VectorMake(rci.viewMatrix[0][1], rci.viewMatrix[1][1], rci.viewMatrix[2][1], 0);
    rci.rcci.origin = rci.cameraPosition;
    rci.rcci.clippingDirection = rci.cameraDirection;
    rci.rcci.nearClippingDistance = size.nearPlane;
    rci.rcci.farClippingDistance = size.farPlane;
    // Tangent of the angle from the view axis to a corner: 800 x 600 at focal length 50 gives
    // 0.625 / 0.472, about 1.32.
    rci.rcci.viewPortRadius = std::sqrt(size.right * size.right + size.top * size.top) / size.nearPlane;
    rci.rcci.frustum = ExtractFrustum(MatrixMultiply(rci.viewMatrix, rci.projectionMatrix));

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(rci.projectionMatrix.data());
    glMatrixMode(GL_MODELVIEW);
    // Must precede SetupLights, as OpenGL transforms light positions by the model-view matrix
    // current at that moment.
    glLoadMatrixf(rci.viewMatrix.data());

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_NORMALIZE);  // scaled objects keep unit normals
    glColor4f(1, 1, 1, 1);

    // Light state outlives a frame, so numbers not reassigned below must be off.
    for (int i = 0; i < kMaxLights; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    int lights = 0;
    SetupLights(world_->Objects(), lights);
    if (lights > 0) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);

    if (fogEnable_) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, &fogColor_.x);
        glFogf(GL_FOG_START, fogStart_);
        glFogf(GL_FOG_END, fogEnd_);
    } else {
        glDisable(GL_FOG);
    }

    world_->Objects().Render(rci);
    // Reached only after a full draw; the early returns keep the previous context.
    rci_ = rci;
}
