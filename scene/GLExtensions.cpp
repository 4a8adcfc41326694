/*
 * Holds one process-wide table of optional OpenGL entry points and the helpers that draw on it.
 * ReadGLExtensions needs a current context and replaces the whole table; ClearGLExtensions resets
 * it to defaults. TMultiTexCoordMapping consults the table on each call and repeats a
 * texture-coordinate call for one or two units. TGLListHandle is independent of the table and owns
 * a single display list name.
 */
#include "scene/GLExtensions.h"

#include <cstring>

#ifndef GL_TEXTURE0_ARB
// The two values are consecutive, which lets ForEachMappedUnit reach unit 1 by adding 1 to the
// first.
#define GL_TEXTURE0_ARB 0x84C0
#define GL_TEXTURE1_ARB 0x84C1
#endif

namespace {

TGLExtensions& Extensions() {
    static TGLExtensions extensions;
    return extensions;
}

template <typename Function>
bool Resolve(TGLProcLoader loader, const char* name, Function& function) {
    function = reinterpret_cast<Function>(loader(name));
    return function != nullptr;
}

}  // namespace

bool ExtensionListed(const char* list, const char* name) {
    // An empty name would match everywhere without ever advancing the search.
    if (!list || !name || *name == '\0') return false;
    const std::size_t length = std::strlen(name);
    // A hit inside a longer word is passed over: looking for "GL_EXT_texture" in "GL_EXT_texture3D
    // GL_EXT_texture", the first hit is followed by 3, so the search resumes after it and finds
    // the second.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // The comparison with list comes first, so p[-1] is not read before the start of the
        // string.
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

const TGLExtensions& GLExt() { return Extensions(); }

void ReadGLExtensions(TGLProcLoader loader) {
    // Filled locally and stored at the end, so nothing from an earlier context survives a new
    // read.
    TGLExtensions found;
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    found.maxTextureSize = maxTextureSize;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The list is consulted before the loader because some loaders return a non-null address for
    // functions the driver does not support.
    if (loader && ExtensionListed(list, "GL_EXT_compiled_vertex_array")) {
        found.EXT_compiled_vertex_array = Resolve(loader, "glLockArraysEXT", found.glLockArraysEXT) &&
                                          Resolve(loader, "glUnlockArraysEXT", found.glUnlockArraysEXT);
    }
    if (loader && ExtensionListed(list, "GL_ARB_multitexture")) {
        found.ARB_multitexture = Resolve(loader, "glActiveTextureARB", found.glActiveTextureARB) &&
                                 Resolve(loader, "glClientActiveTextureARB", found.glClientActiveTextureARB) &&
                                 Resolve(loader, "glMultiTexCoord2fARB", found.glMultiTexCoord2fARB);
    }
    // Resolving stops at the first failure, which can leave earlier pointers set; clearing them
    // keeps pointers and flag in agreement.
    if (!found.EXT_compiled_vertex_array) found.glLockArraysEXT = nullptr, found.glUnlockArraysEXT = nullptr;
    if (!found.ARB_multitexture)
        found.glActiveTextureARB = nullptr, found.glClientActiveTextureARB = nullptr,
        found.glMultiTexCoord2fARB = nullptr;
    Extensions() = found;
}

void ClearGLExtensions() { Extensions() = TGLExtensions{}; }

// Evaluated anew on each call, so the table should not change between enabling and disabling the
// arrays.
bool TMultiTexCoordMapping::IsDual() const { return units_ == Dual && GLExt().ARB_multitexture; }

template <typename Call>
void TMultiTexCoordMapping::ForEachMappedUnit(Call call) const {
    const TGLExtensions& extensions = GLExt();
    // Without multitexturing there is only unit 0, and no client-active unit to choose.
    if (!extensions.ARB_multitexture) {
        call();
        return;
    }
    const int units = IsDual() ? 2 : 1;
    for (int unit = 0; unit < units; ++unit) {
        extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        call();
    }
    // The client-active unit is context state that outlives this call, so it goes back to 0 for
    // code that sets texture coordinates without a mapping.
    extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void TMultiTexCoordMapping::EnableTexCoordArray() const {
    ForEachMappedUnit([] { glEnableClientState(GL_TEXTURE_COORD_ARRAY); });
}

void TMultiTexCoordMapping::DisableTexCoordArray() const {
    ForEachMappedUnit([] { glDisableClientState(GL_TEXTURE_COORD_ARRAY); });
}

void TMultiTexCoordMapping::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) const {
    ForEachMappedUnit([&] { glTexCoordPointer(size, type, stride, pointer); });
}

GLuint TGLListHandle::AllocateHandle() {
    // glGenLists returns 0 on failure, so the handle then stays unallocated and the next call
    // tries again.
    if (handle_ == 0) handle_ = glGenLists(1);
    return handle_;
}

void TGLListHandle::DestroyHandle() {
    // With no list held, no OpenGL call is made, so an unused handle can be destroyed without a
    // context.
    if (handle_ != 0) glDeleteLists(handle_, 1);
    handle_ = 0;
}
