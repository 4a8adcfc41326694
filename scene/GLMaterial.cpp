/*
 * Turns colour and texture settings into OpenGL state around a draw, and undoes it afterwards. A
 * material either hands the job to a library material found by name, or saves the attributes, sets
 * its colours and options and lets its texture bind itself. The texture uploads its picture when
 * it has no OpenGL name or the picture's version has moved on; pictures from files share names
 * through one map of weak pointers. Apply and UnApply must pair up, and both, like the freeing of
 * textures, need a current OpenGL context.
 */
#include "scene/GLMaterial.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/Exceptions.h"
#include "scene/MipmapLevels.h"
#include "scene/Picture.h"
#include "scene/PictureStore.h"

#ifndef GL_CLAMP_TO_EDGE
// OpenGL 1.1 headers, such as the one that comes with Windows, lack these two constants.
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif

namespace {

GLenum GLMinFilter(TGLMinFilter filter) {
    switch (filter) {
        case miNearest: return GL_NEAREST;
        case miLinear: return GL_LINEAR;
        case miNearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
        case miLinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
        case miNearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
        case miLinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

// A texture with one of the mipmap filters needs its whole chain of levels: without it OpenGL
// counts the texture as incomplete and draws as if texturing were off.
bool UsesMipmaps(TGLMinFilter filter) { return filter != miNearest && filter != miLinear; }

// Uploads levels 1 and below of the bound texture, whose level 0 is the
// width x height texels at pixels. Each level is made in place of the one
// before it, in a buffer of a quarter of the picture.
void UploadMipmapLevels(const uint8_t* pixels, int width, int height) {
    // Sized for level 1, the largest one made here; the later levels fit in the same buffer.
    std::vector<uint8_t> level(3UL * MipmapSideBelow(width) * MipmapSideBelow(height));
    const uint8_t* above = pixels;
    // Runs until both sides are 1, as a complete chain must; a 1 x 1 picture needs no further
    // level. From the second round on, above and level are the same memory.
    for (int index = 1; width > 1 || height > 1; ++index) {
        MakeMipmapLevelBelow(above, width, height, level.data());
        width = MipmapSideBelow(width);
        height = MipmapSideBelow(height);
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGB8, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, level.data());
        above = level.data();
    }
}

GLenum GLTextureMode(TGLTextureMode mode) {
    switch (mode) {
        case tmDecal: return GL_DECAL;
        case tmModulate: return GL_MODULATE;
        case tmBlend: return GL_BLEND;
        case tmReplace: return GL_REPLACE;
    }
    return GL_MODULATE;
}

// tmmUser generates nothing, so Apply calls this only for the other modes.
GLenum GLTexGenMode(TGLTextureMappingMode mode) {
    switch (mode) {
        case tmmObjectLinear: return GL_OBJECT_LINEAR;
        case tmmEyeLinear: return GL_EYE_LINEAR;
        case tmmSphere: return GL_SPHERE_MAP;
        case tmmUser: break;
    }
    return GL_OBJECT_LINEAR;
}

}  // namespace

// ---- TGLFaceProperties ----

void TGLFaceProperties::SetShininess(int shininess) {
    // Both ends are allowed, being the range OpenGL accepts; a refused value leaves the old one in
    // place.
    if (shininess < 0 || shininess > 128)
        throw Exception("Shininess out of range 0 .. 128 (" + std::to_string(shininess) + ")");
    shininess_ = shininess;
}

// ---- TGLTextureImage ----

void TGLTextureImage::LoadFromFile(const std::string& fileName) {
    std::shared_ptr<TBitmap24> loaded = LoadSharedPicture(fileName);
    // Nothing is changed until the load has succeeded. Upload passes this image's own fileName_ to
    // read dropped pixels again, and even then the version goes up.
    bitmap_ = std::move(loaded);
    fileName_ = fileName;
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    ++version_;
}

void TGLTextureImage::Assign(TBitmap24 bitmap) {
    bitmap_ = std::make_shared<TBitmap24>(std::move(bitmap));
    // Without a file name the pixels could not be read again, so ReleasePixelsIfNotPersistent
    // keeps them whatever the persistent flag says, and Upload does not share the texture.
    fileName_.clear();
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    ++version_;
}

const TBitmap24& TGLTextureImage::Bitmap() const {
    // One empty bitmap for all images without pixels, so that the returned reference is valid even
    // then.
    static const TBitmap24 kNone;
    return bitmap_ ? *bitmap_ : kNone;
}

void TGLTextureImage::ReleasePixelsIfNotPersistent() {
    // Gives up this image's share only; the pixels go with their last owner. Width and height
    // stay, so HasPicture remains true and Apply still draws the texture.
    if (!persistent_ && !fileName_.empty()) bitmap_.reset();
}

// ---- TGLTexture ----

TGLTexture::~TGLTexture() { DestroyHandles(); }

TGLTexture::TTextureName::~TTextureName() {
    if (handle != 0) glDeleteTextures(1, &handle);
}

// Other textures sharing the name keep it alive. With name_ gone Handle() is 0, which makes the
// next Apply upload.
void TGLTexture::DestroyHandles() { name_.reset(); }

// The map holds weak pointers on both sides, so an entry keeps neither the pixels nor the OpenGL
// texture alive.
TGLTexture::TSharedNames& TGLTexture::SharedNames() {
    static TSharedNames names;
    return names;
}

void TGLTexture::Upload() {
    // Pixels dropped after an earlier upload are read again from their file.
    if (image_.Bitmap().Empty() && !image_.FileName().empty()) image_.LoadFromFile(image_.FileName());
    const TBitmap24& bitmap = image_.Bitmap();
    if (bitmap.Empty()) return;

    const bool shareable = !image_.FileName().empty();
    TSharedNames& sharedNames = SharedNames();
    if (shareable) {
        // Drops entries whose last texture is gone; otherwise the map would grow with every
        // picture ever uploaded.
        std::erase_if(sharedNames, [](const auto& entry) { return entry.second.expired(); });
        if (const auto found = sharedNames.find(image_.bitmap_); found != sharedNames.end()) {
            std::shared_ptr<TTextureName> shared = found->second.lock();
            // A name with all its levels serves any filter, one without them only miNearest and
            // miLinear. If a miLinear texture uploads first, a miLinearMipmapLinear one finds
            // mipmaps false, uploads a name of its own and puts it in the map, where later
            // textures of either kind can share it.
            if (shared && (shared->mipmaps || !UsesMipmaps(minFilter_))) {
                name_ = std::move(shared);
                uploadedVersion_ = image_.Version();
                image_.ReleasePixelsIfNotPersistent();
                return;
            }
        }
    }

    const int width = bitmap.Width(), height = bitmap.Height();
    // Pictures are refused when loaded if the driver's limit was known then
    // (see MaxPictureSide); one loaded earlier that the driver cannot take is
    // drawn untextured rather than uploaded in vain.
    GLint driverLimit = 0;
    // driverLimit stays 0 when the query yields nothing, and the size is then not checked.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverLimit);
    if (driverLimit > 0 && (width > driverLimit || height > driverLimit)) return;

    // A new name: the one before may serve other textures, or be known as
    // the texture of the picture it held.
    name_ = std::make_shared<TTextureName>();
    glGenTextures(1, &name_->handle);
    // OpenGL's first row is the bottom of the picture: the rows are turned
    // over in place for the upload and back after it (the pixels may be
    // shared with other textures), so that the upload needs no second copy.
    image_.bitmap_->FlipVertically();
    glBindTexture(GL_TEXTURE_2D, name_->handle);
    // Rows are read as 3 x width bytes without padding. A picture 5 texels wide has rows of 15
    // bytes, where the default alignment of 4 would step 16 and skew the image. The smaller levels
    // rely on this too.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The filter first: with a mipmap filter the driver makes room for the
    // whole chain at once, instead of a single level it copies over later.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLMinFilter(minFilter_));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, bitmap.Bits());
    name_->mipmaps = UsesMipmaps(minFilter_);
    if (name_->mipmaps) UploadMipmapLevels(bitmap.Bits(), width, height);
    uploadedVersion_ = image_.Version();
    // Only after the smaller levels are made, since they are computed from the turned rows.
    image_.bitmap_->FlipVertically();
    // Replaces an entry without mipmaps, if there was one. This must precede the release below,
    // which may empty image_.bitmap_ and so lose the key.
    if (shareable) sharedNames[image_.bitmap_] = name_;
    image_.ReleasePixelsIfNotPersistent();
}

void TGLTexture::Apply(TRenderContextInfo&) {
    applied_ = false;
    if (!enabled_ || !image_.HasPicture()) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    // The version differs after LoadFromFile or Assign, so a changed picture is uploaded although
    // a name exists.
    if (Handle() == 0 || uploadedVersion_ != image_.Version()) Upload();
    if (Handle() == 0) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, Handle());
    glEnable(GL_TEXTURE_2D);
    // Filters and wrapping belong to the OpenGL texture, which other textures may share with
    // different settings, so they are set again on each Apply.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLMinFilter(minFilter_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter_ == maNearest ? GL_NEAREST : GL_LINEAR);
    const bool repeatS = textureWrap_ == twBoth || textureWrap_ == twHorizontal;
    const bool repeatT = textureWrap_ == twBoth || textureWrap_ == twVertical;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GLTextureMode(textureMode_)));
    if (mappingMode_ != tmmUser) {
        const GLint mode = static_cast<GLint>(GLTexGenMode(mappingMode_));
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        const GLenum plane = mappingMode_ == tmmEyeLinear ? GL_EYE_PLANE : GL_OBJECT_PLANE;
        if (mappingMode_ != tmmSphere) {
            // Passes x, y, z, w as four consecutive floats. OpenGL transforms an eye plane by the
            // inverse of the model-view matrix current at this call, so the matrix must be in
            // place before Apply. Sphere mapping uses no planes.
            glTexGenfv(GL_S, plane, &mappingS_.x);
            glTexGenfv(GL_T, plane, &mappingT_.x);
        }
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    applied_ = true;
}

void TGLTexture::UnApply(TRenderContextInfo&) {
    // Apply may have left texturing off, for want of a picture or an upload; then there is nothing
    // to undo.
    if (!applied_) return;
    if (mappingMode_ != tmmUser) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glDisable(GL_TEXTURE_2D);
    applied_ = false;
}

// ---- TGLMaterial ----

void TGLMaterial::Apply(TRenderContextInfo& rci) {
    // A second Apply without UnApply would leave one attribute push too many on OpenGL's stack.
    if (applied_) UnApply(rci);
    TGLLibMaterial* libMaterial = nullptr;
    if (!libMaterialName_.empty() && materialLibrary_)
        libMaterial = materialLibrary_->LibMaterialByName(libMaterialName_);
    // A library material that leads back to a material being applied (itself
    // or through others) is drawn with its own settings instead.
    if (libMaterial && &libMaterial->Material() != this && !libMaterial->Material().applying_) {
        // Marks this material for the nested Apply. If library material A names B and B names A,
        // applying A reaches B, which finds A marked and applies its own settings, so the chain
        // ends there.
        applying_ = true;
        libMaterial->Apply(rci);
        applying_ = false;
        // UnApply goes to this pointer, not to the name, which may have changed since.
        appliedLibMaterial_ = libMaterial;
    } else {
        ApplyOwn(rci);
    }
    applied_ = true;
}

void TGLMaterial::ApplyOwn(TRenderContextInfo& rci) {
    // Saves the enable flags, the material colours, the texture binding and environment, and the
    // current colour, which are what the lines below change. UnApply pops them.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glMaterialfv(GL_FRONT, GL_AMBIENT, &front_.Ambient().x);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, &front_.Diffuse().x);
    glMaterialfv(GL_FRONT, GL_EMISSION, &front_.Emission().x);
    glMaterialfv(GL_FRONT, GL_SPECULAR, &front_.Specular().x);
    glMateriali(GL_FRONT, GL_SHININESS, front_.Shininess());
    // Unlit drawing (no lights, or moNoLighting) takes the diffuse colour.
    glColor4fv(&front_.Diffuse().x);
    if (options_ & moNoLighting) glDisable(GL_LIGHTING);
    if (options_ & moIgnoreFog) glDisable(GL_FOG);
    texture_.Apply(rci);
}

bool TGLMaterial::UnApply(TRenderContextInfo& rci) {
    // Makes a surplus call harmless: TGLSceneObject::RenderContent relies on it when drawing
    // throws.
    if (!applied_) return false;
    applied_ = false;
    if (appliedLibMaterial_) {
        TGLLibMaterial* libMaterial = appliedLibMaterial_;
        appliedLibMaterial_ = nullptr;
        return libMaterial->UnApply(rci);
    }
    texture_.UnApply(rci);
    glPopAttrib();
    return false;
}

// ---- TGLMaterialLibrary ----

TGLLibMaterial& TGLMaterialLibrary::Materials(int index) {
    if (index < 0 || index >= Count()) throw Exception("Material index out of bounds (" + std::to_string(index) + ")");
    return *materials_[static_cast<std::size_t>(index)];
}

TGLLibMaterial* TGLMaterialLibrary::Add(const std::string& name) {
    materials_.push_back(std::make_unique<TGLLibMaterial>(name));
    // Lets a library material refer to others of the same library by name. The materials are held
    // by pointer, so the returned address stays valid as the vector grows.
    materials_.back()->Material().SetMaterialLibrary(this);
    return materials_.back().get();
}

namespace {

void SetUpImageTexture(TGLTexture& texture) {
    texture.SetEnabled(true);
    texture.SetMinFilter(miLinearMipmapLinear);
    texture.SetMagFilter(maLinear);
    texture.SetTextureMode(tmModulate);
}

}  // namespace

TGLLibMaterial* TGLMaterialLibrary::AddImageMaterial(const std::string& name, const std::string& fileName,
                                                     bool persistent) {
    TGLTextureImage image;
    image.LoadFromFile(fileName);  // fails before anything is added
    TGLLibMaterial* added = Add(name);
    TGLTexture& texture = added->Material().Texture();
    texture.Image() = std::move(image);
    // Must follow the move, which overwrites the flag with that of the local image.
    texture.Image().SetPersistent(persistent);
    SetUpImageTexture(texture);
    return added;
}

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name, TBitmap24 bitmap) {
    TGLLibMaterial* added = Add(name);
    TGLTexture& texture = added->Material().Texture();
    texture.Image().Assign(std::move(bitmap));
    SetUpImageTexture(texture);
    return added;
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const std::string& name) {
    // Names are not checked for duplicates when added; the earliest one wins here.
    for (const auto& material : materials_)
        if (material->Name() == name) return material.get();
    return nullptr;
}

bool TGLMaterialLibrary::ApplyMaterial(const std::string& name, TRenderContextInfo& rci) {
    TGLLibMaterial* material = LibMaterialByName(name);
    if (!material) return false;
    // Only after the name was found: an unknown name leaves the material applied before in force.
    if (lastApplied_) UnApplyMaterial(rci);
    material->Apply(rci);
    lastApplied_ = material;
    return true;
}

bool TGLMaterialLibrary::UnApplyMaterial(TRenderContextInfo& rci) {
    if (!lastApplied_) return false;
    TGLLibMaterial* material = lastApplied_;
    lastApplied_ = nullptr;
    return material->UnApply(rci);
}

void TGLMaterialLibrary::DestroyHandles() {
    for (const auto& material : materials_) material->Material().DestroyHandles();
}
