#pragma once
// Materials: front-face colours and an optional texture, applied around the
// drawing of an object; and the material library that holds named materials
// shared by several objects.
//
// Textures are uploaded to OpenGL lazily, on the first Apply in a current
// context, and their handles are freed by DestroyHandles (or with the texture
// object, if the context is still current then).

#include <GL/gl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/VectorGeometry.h"
#include "scene/Bitmap24.h"
#include "scene/RenderContext.h"

// Colours are (red, green, blue, alpha) in x, y, z, w.
using TColorVector = TVector;
inline TColorVector ColorMake(float red, float green, float blue, float alpha = 1) { return {red, green, blue, alpha}; }

enum TGLMinFilter {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear
};
enum TGLMagFilter { maNearest, maLinear };
enum TGLTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };
// twBoth repeats in both directions, twNone clamps both, twVertical repeats
// only along t, twHorizontal only along s.
enum TGLTextureWrap { twBoth, twNone, twVertical, twHorizontal };
// tmmUser uses the coordinates the geometry supplies; the others generate them.
enum TGLTextureMappingMode { tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere };

enum TMaterialOption : unsigned { moIgnoreFog = 1u << 0, moNoLighting = 1u << 1 };
using TMaterialOptions = unsigned;  // a set of TMaterialOption flags

// The colours of the front faces.
class TGLFaceProperties {
public:
    const TColorVector& Ambient() const { return ambient_; }
    void SetAmbient(const TColorVector& color) { ambient_ = color; }
    const TColorVector& Diffuse() const { return diffuse_; }
    void SetDiffuse(const TColorVector& color) { diffuse_ = color; }
    const TColorVector& Emission() const { return emission_; }
    void SetEmission(const TColorVector& color) { emission_ = color; }
    const TColorVector& Specular() const { return specular_; }
    void SetSpecular(const TColorVector& color) { specular_ = color; }
    // 0 .. 128; other values raise an Exception.
    int Shininess() const { return shininess_; }
    void SetShininess(int shininess);

private:
    TColorVector ambient_ = ColorMake(0.2f, 0.2f, 0.2f);
    TColorVector diffuse_ = ColorMake(0.8f, 0.8f, 0.8f);
    TColorVector emission_ = ColorMake(0, 0, 0);
    TColorVector specular_ = ColorMake(0, 0, 0);
    int shininess_ = 0;
};

// The picture of a texture. A persistent image keeps its pixels after the
// upload; otherwise they are dropped once OpenGL holds them. Pictures loaded
// from files are shared with every other image that loads the same file
// (PictureStore.h).
class TGLTextureImage {
public:
    // Loads a picture (JPEG, PNG, BMP, TGA or PCX, told by its content) from
    // the data file at once, or shares the one loaded from it already; on
    // failure raises ETextureError and keeps the previous picture. The alpha
    // channel of a picture that has one is dropped.
    void LoadFromFile(const std::string& fileName);
    // Takes the bitmap's pixels (pass a copy to keep the bitmap).
    void Assign(TBitmap24 bitmap);

    bool Persistent() const { return persistent_; }
    void SetPersistent(bool persistent) { persistent_ = persistent; }
    const std::string& FileName() const { return fileName_; }

    // The picture's size, also after non-persistent pixels were dropped.
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixels; empty when there is no picture or they were dropped.
    const TBitmap24& Bitmap() const;
    bool HasPicture() const { return width_ > 0 && height_ > 0; }

    // Called by the texture after the upload.
    void ReleasePixelsIfNotPersistent();
    // Counts changes of the picture, so the texture knows to upload again.
    unsigned Version() const { return version_; }

private:
    friend class TGLTexture;  // turns the rows over in place for the upload, and back

    std::shared_ptr<TBitmap24> bitmap_;
    std::string fileName_;
    int width_ = 0, height_ = 0;
    bool persistent_ = true;
    unsigned version_ = 0;
};

class TGLTexture {
public:
    TGLTexture() = default;
    ~TGLTexture();
    TGLTexture(const TGLTexture&) = delete;
    TGLTexture& operator=(const TGLTexture&) = delete;

    TGLTextureImage& Image() { return image_; }
    const TGLTextureImage& Image() const { return image_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    TGLMinFilter MinFilter() const { return minFilter_; }
    void SetMinFilter(TGLMinFilter filter) { minFilter_ = filter; }
    TGLMagFilter MagFilter() const { return magFilter_; }
    void SetMagFilter(TGLMagFilter filter) { magFilter_ = filter; }
    TGLTextureMode TextureMode() const { return textureMode_; }
    void SetTextureMode(TGLTextureMode mode) { textureMode_ = mode; }
    TGLTextureWrap TextureWrap() const { return textureWrap_; }
    void SetTextureWrap(TGLTextureWrap wrap) { textureWrap_ = wrap; }
    TGLTextureMappingMode MappingMode() const { return mappingMode_; }
    void SetMappingMode(TGLTextureMappingMode mode) { mappingMode_ = mode; }
    // Plane coefficients of the generated s and t coordinates (object- and eye-linear modes).
    const TVector& MappingSCoordinates() const { return mappingS_; }
    void SetMappingSCoordinates(const TVector& plane) { mappingS_ = plane; }
    const TVector& MappingTCoordinates() const { return mappingT_; }
    void SetMappingTCoordinates(const TVector& plane) { mappingT_ = plane; }

    // The OpenGL texture name, 0 while not uploaded. Textures of the same
    // picture loaded from a file share one name (and the driver's one copy).
    GLuint Handle() const { return name_ ? name_->handle : 0; }
    // Binds the texture on unit 0 (uploading it first if needed) and sets up
    // filters, wrap, mode and coordinate generation. Nothing without a picture
    // or when not enabled.
    void Apply(TRenderContextInfo& rci);
    void UnApply(TRenderContextInfo& rci);
    // Frees the OpenGL texture; the next Apply uploads again.
    void DestroyHandles();

private:
    void Upload();

    TGLTextureImage image_;
    bool enabled_ = false;
    TGLMinFilter minFilter_ = miLinearMipmapLinear;
    TGLMagFilter magFilter_ = maLinear;
    TGLTextureMode textureMode_ = tmDecal;
    TGLTextureWrap textureWrap_ = twBoth;
    TGLTextureMappingMode mappingMode_ = tmmUser;
    TVector mappingS_ = VectorMake(1, 0, 0, 0);
    TVector mappingT_ = VectorMake(0, 1, 0, 0);
    // An OpenGL texture name, deleted with the last texture that uses it.
    struct TTextureName {
        GLuint handle = 0;
        bool mipmaps = false;  // its smaller levels were uploaded too
        ~TTextureName();
    };
    // The names made of pictures loaded from files, by the pixels they were
    // made from (compared by owner, so that a key never meets pictures loaded
    // after its own went): one driver copy serves every texture of a picture.
    using TSharedNames = std::map<std::weak_ptr<TBitmap24>, std::weak_ptr<TTextureName>,
                                  std::owner_less<std::weak_ptr<TBitmap24>>>;
    static TSharedNames& SharedNames();

    std::shared_ptr<TTextureName> name_;
    unsigned uploadedVersion_ = 0;
    bool applied_ = false;
};

class TGLMaterialLibrary;
class TGLLibMaterial;

// A material: front colours, texture and options, or a reference to a
// library material by name that is used in its place when set.
class TGLMaterial {
public:
    TGLFaceProperties& FrontProperties() { return front_; }
    const TGLFaceProperties& FrontProperties() const { return front_; }
    TGLTexture& Texture() { return texture_; }
    const TGLTexture& Texture() const { return texture_; }
    TMaterialOptions MaterialOptions() const { return options_; }
    void SetMaterialOptions(TMaterialOptions options) { options_ = options; }

    TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
    void SetMaterialLibrary(TGLMaterialLibrary* library) { materialLibrary_ = library; }
    const std::string& LibMaterialName() const { return libMaterialName_; }
    void SetLibMaterialName(const std::string& name) { libMaterialName_ = name; }

    // Sets the OpenGL state for drawing with this material (saving what it changes).
    void Apply(TRenderContextInfo& rci);
    // Restores the state; answers whether the drawing must be repeated for
    // another pass (never, for these single-pass materials).
    bool UnApply(TRenderContextInfo& rci);
    void DestroyHandles() { texture_.DestroyHandles(); }

private:
    void ApplyOwn(TRenderContextInfo& rci);

    TGLFaceProperties front_;
    TGLTexture texture_;
    TMaterialOptions options_ = 0;
    TGLMaterialLibrary* materialLibrary_ = nullptr;
    std::string libMaterialName_;
    // The library material applied in place of this one by the last Apply, if any.
    TGLLibMaterial* appliedLibMaterial_ = nullptr;
    bool applied_ = false;
    bool applying_ = false;
};

class TGLLibMaterial {
public:
    explicit TGLLibMaterial(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TGLMaterial& Material() { return material_; }
    const TGLMaterial& Material() const { return material_; }

    void Apply(TRenderContextInfo& rci) { material_.Apply(rci); }
    bool UnApply(TRenderContextInfo& rci) { return material_.UnApply(rci); }
    // Called before a mesh draws the faces that use this material; these
    // single-pass materials have nothing to build ahead.
    void PrepareBuildList() {}

private:
    std::string name_;
    TGLMaterial material_;
};

class TGLMaterialLibrary {
public:
    TGLMaterialLibrary() = default;
    TGLMaterialLibrary(const TGLMaterialLibrary&) = delete;
    TGLMaterialLibrary& operator=(const TGLMaterialLibrary&) = delete;

    int Count() const { return static_cast<int>(materials_.size()); }
    // index outside 0 .. Count() - 1 raises an Exception.
    TGLLibMaterial& Materials(int index);

    // Appends a new material with default settings under name.
    TGLLibMaterial* Add(const std::string& name);
    // Adds a material whose texture is the picture in fileName: texture
    // enabled, filters miLinearMipmapLinear / maLinear, mode tmModulate. The
    // picture is loaded at once (ETextureError when it cannot be, and then no
    // material is added); persistent keeps its pixels in memory after the upload.
    TGLLibMaterial* AddImageMaterial(const std::string& name, const std::string& fileName, bool persistent);
    // The same with bitmap as the picture (kept in memory); pass the bitmap
    // with std::move to hand it over without a copy.
    TGLLibMaterial* AddTextureMaterial(const std::string& name, TBitmap24 bitmap);

    // The first material with exactly this name (letter case included), or null.
    TGLLibMaterial* LibMaterialByName(const std::string& name);

    // Applies the named material; false (and nothing applied) when there is none.
    bool ApplyMaterial(const std::string& name, TRenderContextInfo& rci);
    // Unapplies the material applied last; answers whether another pass is wanted.
    bool UnApplyMaterial(TRenderContextInfo& rci);

    // Frees the OpenGL textures of every material.
    void DestroyHandles();

private:
    std::vector<std::unique_ptr<TGLLibMaterial>> materials_;
    TGLLibMaterial* lastApplied_ = nullptr;
};
