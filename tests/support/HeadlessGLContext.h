#pragma once
// An OpenGL compatibility context for tests, made with EGL without any display:
// Mesa's surfaceless platform when offered, else the default display with a
// pbuffer. Drawing goes to an offscreen framebuffer of the requested size,
// which readPixels and pixel read back.
//
//   HeadlessGLContext gl(64, 48);
//   REQUIRE_GL_CONTEXT(gl);

#include <cstdint>
#include <string>
#include <vector>

class HeadlessGLContext {
public:
    HeadlessGLContext(int width, int height);
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // True when the context was made and is current.
    bool available() const { return available_; }
    // Why it is not available.
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void makeCurrent();
    // The framebuffer's pixels as RGBA bytes, bottom row first (glReadPixels order).
    std::vector<uint8_t> readPixels() const;
    // One pixel, x from the left and y from the bottom.
    struct Rgb {
        uint8_t r, g, b;
    };
    Rgb pixel(int x, int y) const;

    // eglGetProcAddress, for ReadGLExtensions.
    static void* procAddress(const char* name);

private:
    void fail(const std::string& message);

    int width_, height_;
    bool available_ = false;
    std::string error_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    unsigned framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
};

// Whether a test without a context must fail instead of being skipped: under
// CI (the environment variable CI is "true"), where a missing context means a
// broken set-up.
bool GLContextRequired();

// Skips the calling test when gl has no context, or fails it under CI.
#define REQUIRE_GL_CONTEXT(gl)                                                        \
    do {                                                                              \
        if (!(gl).available()) {                                                      \
            if (GLContextRequired()) FAIL() << "no OpenGL context: " << (gl).error(); \
            GTEST_SKIP() << (gl).error();                                             \
        }                                                                             \
    } while (0)
