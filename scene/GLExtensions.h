#pragma once
// Entry points of the two optional OpenGL extensions the drawing code can use,
// GL_EXT_compiled_vertex_array and GL_ARB_multitexture. They are looked up once
// a context is current, through a loader the host passes in (eglGetProcAddress,
// the windowing toolkit's resolver...), so that no windowing API is tied in
// here. Code calls an entry point only when its extension's flag is set.

#include <GL/gl.h>

// Resolves an OpenGL function name to its address, or returns null.
using TGLProcLoader = void* (*)(const char* name);

struct TGLExtensions {
    bool EXT_compiled_vertex_array = false;  // GL_EXT_compiled_vertex_array
    bool ARB_multitexture = false;           // GL_ARB_multitexture
    // The driver's largest texture side (GL_MAX_TEXTURE_SIZE), 0 while unknown.
    int maxTextureSize = 0;

    void (*glLockArraysEXT)(GLint first, GLsizei count) = nullptr;
    void (*glUnlockArraysEXT)() = nullptr;
    void (*glActiveTextureARB)(GLenum texture) = nullptr;
    void (*glClientActiveTextureARB)(GLenum texture) = nullptr;
    void (*glMultiTexCoord2fARB)(GLenum target, GLfloat s, GLfloat t) = nullptr;
};

// The entry points of the current context (all absent until ReadGLExtensions ran).
const TGLExtensions& GLExt();

// Reads the extension string of the current context and resolves the entry
// points through loader. An extension counts as present only when it is
// listed and all its entry points resolve.
void ReadGLExtensions(TGLProcLoader loader);

// Forgets every entry point (for instance when the context is destroyed).
void ClearGLExtensions();

// Whether name appears as a whole word in list, a space-separated extension
// string as GL and EGL report it. A null list or an empty name is never listed.
bool ExtensionListed(const char* list, const char* name);

// Texture-coordinate array calls sent either to texture unit 0 only ("main")
// or to units 0 and 1 together ("dual"), so that one set of coordinates can
// feed two texture units. Dual mapping falls back to unit 0 without
// GL_ARB_multitexture. The drawing code that needs a mapping holds one for
// as long as it draws with it.
class TMultiTexCoordMapping {
public:
    enum TUnits { Main, Dual };
    explicit TMultiTexCoordMapping(TUnits units) : units_(units) {}

    // Whether the calls reach both units (asked dual, and the context has them).
    bool IsDual() const;

    // glEnableClientState / glDisableClientState(GL_TEXTURE_COORD_ARRAY) and
    // glTexCoordPointer on every mapped unit; the client-active unit is 0 afterwards.
    void EnableTexCoordArray() const;
    void DisableTexCoordArray() const;
    void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) const;

private:
    template <typename Call>
    void ForEachMappedUnit(Call call) const;

    TUnits units_;
};

// An OpenGL display list, allocated on demand and freed with the object (the
// context that made it must be current then, or the list is simply lost with
// its context).
class TGLListHandle {
public:
    TGLListHandle() = default;
    ~TGLListHandle() { DestroyHandle(); }
    TGLListHandle(const TGLListHandle&) = delete;
    TGLListHandle& operator=(const TGLListHandle&) = delete;

    GLuint Handle() const { return handle_; }
    bool IsAllocated() const { return handle_ != 0; }
    // Allocates a list name when none is held; returns it.
    GLuint AllocateHandle();
    void DestroyHandle();

private:
    GLuint handle_ = 0;
};
