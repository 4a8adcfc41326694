/*
 * Sets up an EGL display, an OpenGL compatibility context and an offscreen colour and depth
 * framebuffer, then reads pixels back from it. The constructor acquires these in order and stores
 * each EGL handle as soon as it exists, so that the destructor can release whatever a
 * half-finished set-up left. A failed EGL or framebuffer step is recorded as an error text and
 * leaves available_ false, while a bad size throws. The other methods test available_ before they
 * touch OpenGL.
 */
#include "HeadlessGLContext.h"

#include <cstdlib>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <stdexcept>

#include "scene/GLExtensions.h"

namespace {

// The surfaceless platform's display when the client library offers it, else the default display.
EGLDisplay OpenDisplay(bool& surfaceless) {
    surfaceless = false;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // The extension is looked up first because eglGetProcAddress may return a non-null pointer for
    // a function the library does not support. If any step of this branch fails, control falls
    // through to the default display with surfaceless still false.
    if (ExtensionListed(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
                surfaceless = true;
                return display;
            }
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    return EGL_NO_DISPLAY;
}

}  // namespace

HeadlessGLContext::HeadlessGLContext(int width, int height) : width_(width), height_(height) {
    // Thrown before any EGL call, so there is nothing to release; the destructor does not run for
    // an object whose constructor throws.
    if (width <= 0 || height <= 0) throw std::invalid_argument("HeadlessGLContext: size must be positive");
    bool surfaceless = false;
    EGLDisplay display = OpenDisplay(surfaceless);
    if (display == EGL_NO_DISPLAY) {
        fail("no EGL display could be initialised");
        return;
    }
    // Stored before the steps that can fail: those return normally, so the destructor still runs
    // and terminates this display.
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail("EGL offers no desktop OpenGL");
        return;
    }

    // A surface type mask of 0 puts no demand on the configuration, since the surfaceless path
    // creates no surface. The other path needs a configuration that supports pbuffers.
    const EGLint surfaceType = surfaceless ? 0 : EGL_PBUFFER_BIT;
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE,    surfaceType,    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        fail("no EGL configuration for OpenGL");
        return;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        fail("no OpenGL compatibility context");
        return;
    }
    context_ = context;

    EGLSurface surface = EGL_NO_SURFACE;
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) {
            fail("no EGL pbuffer surface");
            return;
        }
        surface_ = surface;
    }
    // On the surfaceless path surface is still EGL_NO_SURFACE, and the context is made current
    // without any default framebuffer to draw to.
    if (!eglMakeCurrent(display, surface, surface, context)) {
        fail("eglMakeCurrent failed");
        return;
    }

    // An offscreen framebuffer, so that both platforms draw alike.
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The destructor skips the glDelete calls when available_ is false; the objects generated
        // above then go away with the context.
        fail("the offscreen framebuffer is incomplete");
        return;
    }
    // Set explicitly because a context first made current without a surface starts with an empty
    // viewport.
    glViewport(0, 0, width, height);
    available_ = true;
}

HeadlessGLContext::~HeadlessGLContext() {
    if (!display_) return;
    auto display = static_cast<EGLDisplay>(display_);
    if (available_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &depthBuffer_);
        glDeleteRenderbuffers(1, &colorBuffer_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    // EGL puts off destroying a context or surface that is still current, so both are released
    // from the thread before they are destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
    eglTerminate(display);
}

// Keeps the reason for error() instead of throwing, so that a test can skip itself on a machine
// without OpenGL.
void HeadlessGLContext::fail(const std::string& message) {
    error_ = "headless OpenGL unavailable: " + message;
    available_ = false;
}

void HeadlessGLContext::makeCurrent() {
    if (!available_) return;
    auto surface = static_cast<EGLSurface>(surface_ ? surface_ : EGL_NO_SURFACE);
    eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface, static_cast<EGLContext>(context_));
    // The framebuffer binding belongs to the context's state, so this also undoes a binding to
    // another framebuffer made by a test.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

std::vector<uint8_t> HeadlessGLContext::readPixels() const {
    // Zero-filled, so an unavailable context yields a black, transparent picture of the full size:
    // 64 by 48 gives 12288 bytes. The cast makes the product use size_t rather than int.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
    if (!available_) return pixels;
    glFinish();
    // Rows must be packed without gaps to fit the vector. With an alignment of 8 left by a test, a
    // row of 3 pixels would grow from 12 to 16 bytes and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

HeadlessGLContext::Rgb HeadlessGLContext::pixel(int x, int y) const {
    // Checked even without a context, so a wrong coordinate throws there too instead of returning
    // black.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("HeadlessGLContext::pixel outside the framebuffer");
    uint8_t rgba[4] = {0, 0, 0, 0};
    if (available_) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    return {rgba[0], rgba[1], rgba[2]};
}

void* HeadlessGLContext::procAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool GLContextRequired() {
    const char* ci = std::getenv("CI");
    // Only the exact text "true" counts; an unset variable or a value such as "1" lets the test be
    // skipped.
    return ci != nullptr && std::string(ci) == "true";
}
