#pragma once
// The mesh model that the model readers fill and the meshes draw, and the
// registry that picks a reader by file extension.
//
//   - mesh objects: TBaseMeshObject, TMeshObject, TMorphableMeshObject, TMeshMorphTarget
//   - face groups: TFaceGroup, TFGVertexIndexList, TFGVertexNormalTexIndexList, TFGIndexTexCoordList
//   - the three owner lists: TMeshObjectList, TMeshMorphTargetList, TFaceGroups
//   - TSkeleton (models/Skeleton.h): filled by the glTF reader, posed by actors
//   - TGLBaseMesh and TGLFreeForm: load / add sequences, materials, drawing
//   - TVectorFile, the reader base, and the registry (VectorFileFormats ...)
//
// Ownership: every list holds its items in std::unique_ptr and each item knows
// its owner list. Items are created by the list (Add) and destroyed by it
// (Remove, Clear or the list's own destruction).

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/VectorGeometry.h"
#include "models/Skeleton.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/RenderContext.h"
#include "scene/VectorLists.h"

class TGLBaseMesh;
class TMeshObject;
class TMeshObjectList;
class TMeshMorphTargetList;
class TFaceGroups;

// A file name whose extension no reader is registered for.
class EInvalidVectorFile : public Exception {
public:
    using Exception::Exception;
};

// A model file whose content is malformed or truncated: "<what is wrong>".
class EInvalidModelData : public EInvalidData {
public:
    using EInvalidData::EInvalidData;
};

// What a mesh object draws with: set by TGLBaseMesh for one drawing.
struct TMeshRenderState {
    TRenderContextInfo* rci = nullptr;
    TGLMaterialLibrary* materialLibrary = nullptr;  // the current material library, or null
    TGLMaterialLibrary* lightmapLibrary = nullptr;  // set only when the light-map unit is usable
};

// ---- mesh objects ----

class TBaseMeshObject {
public:
    TBaseMeshObject() = default;
    virtual ~TBaseMeshObject() = default;
    TBaseMeshObject(const TBaseMeshObject&) = delete;
    TBaseMeshObject& operator=(const TBaseMeshObject&) = delete;

    // The class name, as files and reports name the kind.
    virtual const char* ClassName() const = 0;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    TAffineVectorList& Vertices() { return vertices_; }
    const TAffineVectorList& Vertices() const { return vertices_; }
    TAffineVectorList& Normals() { return normals_; }
    const TAffineVectorList& Normals() const { return normals_; }

    virtual void Clear();
    virtual void Translate(const TAffineVector& delta);
    // Component-wise extents of Vertices; (0,0,0) twice when there are none.
    void GetExtents(TAffineVector& min, TAffineVector& max) const;

    // Smooth normals: every face adds its unit normal to each of its corners,
    // then every normal is scaled to unit length (a vertex that only touches
    // degenerate faces keeps a zero normal). mode is fgTriangles or
    // fgTriangleStrip (any other is an assertion failure); indices outside the
    // vertex list are an assertion failure too.
    void BuildNormals(const TIntegerList& vertexIndices, int mode);

private:
    std::string name_;
    bool visible_ = true;
    TAffineVectorList vertices_;
    TAffineVectorList normals_;
};

enum TMeshObjectMode : std::uint8_t { mmTriangles = 0, mmTriangleStrip = 1, mmFaceGroups = 2 };
enum TMeshObjectRenderingOption : unsigned { moroGroupByMaterial = 1u << 0 };
using TMeshObjectRenderingOptions = unsigned;

// Scales count vectors to unit length exactly as VectorNormalize does one by
// one (a vector of zero length stays as it is), several at a time.
void NormalizeVectorArray(TAffineVector* vectors, int count);

// ---- face groups ----

enum TFaceGroupMeshMode : std::uint8_t { fgTriangles = 0, fgTriangleStrip = 1, fgFlatTriangles = 2, fgTriangleFan = 3 };

class TGLLibMaterial;

// A group of faces drawn with one material.
class TFaceGroup {
public:
    virtual ~TFaceGroup() = default;
    TFaceGroup(const TFaceGroup&) = delete;
    TFaceGroup& operator=(const TFaceGroup&) = delete;

    virtual const char* ClassName() const = 0;
    TFaceGroups* Owner() const { return owner_; }

    const std::string& MaterialName() const { return materialName_; }
    void SetMaterialName(const std::string& name) { materialName_ = name; }
    int LightMapIndex() const { return lightMapIndex_; }
    void SetLightMapIndex(int index) { lightMapIndex_ = index; }
    // The library material resolved by TGLBaseMesh::PrepareMaterials, or null.
    TGLLibMaterial* MaterialCache() const { return materialCache_; }

    // Resolves MaterialName in library (exact name, letter case included).
    void PrepareMaterialCache(TGLMaterialLibrary* library);
    void DropMaterialCache() { materialCache_ = nullptr; }
    // Called by StructureChanged; nothing to do for the kinds of this system.
    virtual void Prepare() {}

    virtual int TriangleCount() const = 0;
    // Draws the faces from the owning mesh object's data (its vertex arrays
    // are declared when mode is mmFaceGroups).
    virtual void BuildList(const TMeshObject& meshObject, TMeshRenderState& state) = 0;

    int renderGroupId = 0;  // stamp used while drawing grouped by material

protected:
    explicit TFaceGroup(TFaceGroups* owner) : owner_(owner) {}

private:
    friend class TFaceGroups;
    TFaceGroups* owner_;
    std::string materialName_;
    int lightMapIndex_ = -1;
    TGLLibMaterial* materialCache_ = nullptr;
};

// Faces as indices into the mesh object's vertex data.
class TFGVertexIndexList : public TFaceGroup {
public:
    explicit TFGVertexIndexList(TFaceGroups* owner) : TFaceGroup(owner) {}
    const char* ClassName() const override { return "TFGVertexIndexList"; }

    TIntegerList& VertexIndices() { return vertexIndices_; }
    const TIntegerList& VertexIndices() const { return vertexIndices_; }
    TFaceGroupMeshMode Mode() const { return mode_; }
    // Values of 4 and above are an assertion failure.
    void SetMode(int mode);

    void Add(int vertexIndex) { vertexIndices_.Add(vertexIndex); }
    int TriangleCount() const override;
    void BuildList(const TMeshObject& meshObject, TMeshRenderState& state) override;

private:
    TIntegerList vertexIndices_;
    TFaceGroupMeshMode mode_ = fgTriangles;
};

// Faces with separate normal and texture-coordinate indices; an empty index
// list stands for VertexIndices.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
public:
    explicit TFGVertexNormalTexIndexList(TFaceGroups* owner) : TFGVertexIndexList(owner) {}
    const char* ClassName() const override { return "TFGVertexNormalTexIndexList"; }

    TIntegerList& NormalIndices() { return normalIndices_; }
    const TIntegerList& NormalIndices() const { return normalIndices_; }
    TIntegerList& TexCoordIndices() { return texCoordIndices_; }
    const TIntegerList& TexCoordIndices() const { return texCoordIndices_; }

    void BuildList(const TMeshObject& meshObject, TMeshRenderState& state) override;

private:
    TIntegerList normalIndices_;
    TIntegerList texCoordIndices_;
};

// Faces with their own texture coordinate per corner (s in x, t in y, z = 0).
class TFGIndexTexCoordList : public TFGVertexIndexList {
public:
    explicit TFGIndexTexCoordList(TFaceGroups* owner) : TFGVertexIndexList(owner) {}
    const char* ClassName() const override { return "TFGIndexTexCoordList"; }

    TAffineVectorList& TexCoords() { return texCoords_; }
    const TAffineVectorList& TexCoords() const { return texCoords_; }

    // Appends (s, t, 0) to TexCoords, then vertexIndex to VertexIndices.
    void Add(int vertexIndex, float s, float t) {
        texCoords_.Add(s, t, 0);
        TFGVertexIndexList::Add(vertexIndex);
    }
    void BuildList(const TMeshObject& meshObject, TMeshRenderState& state) override;

private:
    TAffineVectorList texCoords_;
};

class TFaceGroups {
public:
    explicit TFaceGroups(TMeshObject* owner) : owner_(owner) {}
    TFaceGroups(const TFaceGroups&) = delete;
    TFaceGroups& operator=(const TFaceGroups&) = delete;

    TMeshObject* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TFaceGroup& Items(int index) const;
    TFaceGroup& operator[](int index) const { return Items(index); }

    // Creates a face group of kind T at the end of the list.
    template <typename T>
    T& Add() {
        auto item = std::make_unique<T>(this);
        T& added = *item;
        items_.push_back(std::move(item));
        return added;
    }
    void Remove(TFaceGroup& item);
    void Clear() { items_.clear(); }
    void DropMaterialCaches();

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    TMeshObject* owner_;
    std::vector<std::unique_ptr<TFaceGroup>> items_;
};

class TMeshObject : public TBaseMeshObject {
public:
    explicit TMeshObject(TMeshObjectList* owner) : owner_(owner), faceGroups_(this) {}
    const char* ClassName() const override { return "TMeshObject"; }

    TMeshObjectList* Owner() const { return owner_; }

    TAffineVectorList& TexCoords() { return texCoords_; }
    const TAffineVectorList& TexCoords() const { return texCoords_; }
    TTexPointList& LightMapTexCoords() { return lightMapTexCoords_; }
    const TTexPointList& LightMapTexCoords() const { return lightMapTexCoords_; }
    TVectorList& Colors() { return colors_; }
    const TVectorList& Colors() const { return colors_; }
    TFaceGroups& FaceGroups() { return faceGroups_; }
    const TFaceGroups& FaceGroups() const { return faceGroups_; }

    TMeshObjectMode Mode() const { return mode_; }
    // Values above mmFaceGroups are an assertion failure.
    void SetMode(int mode);
    TMeshObjectRenderingOptions RenderingOptions() const { return renderingOptions_; }
    void SetRenderingOptions(TMeshObjectRenderingOptions options) { renderingOptions_ = options; }

    void Clear() override;
    int TriangleCount() const;

    // Draws the mesh object (see TGLBaseMesh for the drawing sequence).
    void BuildList(TMeshRenderState& state) const;
    // Whether the vertex arrays are declared / the light-map unit is in use
    // (both only while drawing).
    bool ArraysDeclared() const { return arraysDeclared_; }
    bool LightMapArrayEnabled() const { return lightMapArrayEnabled_; }

private:
    void DeclareArrays(TMeshRenderState& state) const;
    void DisableArrays(TMeshRenderState& state) const;
    void DrawFaceGroups(TMeshRenderState& state) const;

    TMeshObjectList* owner_;
    TAffineVectorList texCoords_;
    TTexPointList lightMapTexCoords_;
    TVectorList colors_;
    TFaceGroups faceGroups_;
    TMeshObjectMode mode_ = mmTriangles;
    TMeshObjectRenderingOptions renderingOptions_ = 0;
    mutable bool arraysDeclared_ = false;
    mutable bool lightMapArrayEnabled_ = false;
};

// One frame of a morphable mesh object: a full vertex and normal set.
class TMeshMorphTarget : public TBaseMeshObject {
public:
    explicit TMeshMorphTarget(TMeshMorphTargetList* owner) : owner_(owner) {}
    const char* ClassName() const override { return "TMeshMorphTarget"; }
    TMeshMorphTargetList* Owner() const { return owner_; }

private:
    TMeshMorphTargetList* owner_;
};

class TMorphableMeshObject;

class TMeshMorphTargetList {
public:
    explicit TMeshMorphTargetList(TMorphableMeshObject* owner) : owner_(owner) {}
    TMeshMorphTargetList(const TMeshMorphTargetList&) = delete;
    TMeshMorphTargetList& operator=(const TMeshMorphTargetList&) = delete;

    TMorphableMeshObject* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMeshMorphTarget& Items(int index) const;
    TMeshMorphTarget& operator[](int index) const { return Items(index); }
    TMeshMorphTarget& Add();
    void Remove(TMeshMorphTarget& item);
    void Clear() { items_.clear(); }
    void Translate(const TAffineVector& delta);

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    TMorphableMeshObject* owner_;
    std::vector<std::unique_ptr<TMeshMorphTarget>> items_;
};

// A mesh object with one morph target per animation frame.
class TMorphableMeshObject : public TMeshObject {
public:
    explicit TMorphableMeshObject(TMeshObjectList* owner) : TMeshObject(owner), morphTargets_(this) {}
    const char* ClassName() const override { return "TMorphableMeshObject"; }

    TMeshMorphTargetList& MorphTargets() { return morphTargets_; }
    const TMeshMorphTargetList& MorphTargets() const { return morphTargets_; }

    void Clear() override;
    void Translate(const TAffineVector& delta) override;
    // Shows target index: its vertices and normals (each when it has any)
    // become the mesh object's. Index 0 without targets does nothing; any
    // other index at or beyond the target count is an assertion failure.
    void MorphTo(int index);
    // Shows the blend of two targets: vertices a + (b - a) * factor, normals
    // the same blend scaled back to unit length (a blend of zero length stays
    // zero). Factor 0 and 1 are MorphTo of either target.
    void Lerp(int index1, int index2, float factor);

private:
    TMeshMorphTargetList morphTargets_;
};

class TMeshObjectList {
public:
    explicit TMeshObjectList(TGLBaseMesh* owner) : owner_(owner) {}
    ~TMeshObjectList();
    TMeshObjectList(const TMeshObjectList&) = delete;
    TMeshObjectList& operator=(const TMeshObjectList&) = delete;

    TGLBaseMesh* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMeshObject& Items(int index) const;
    TMeshObject& operator[](int index) const { return Items(index); }

    // Creates a mesh object of kind T at the end of the list.
    template <typename T>
    T& Add() {
        auto item = std::make_unique<T>(this);
        T& added = *item;
        items_.push_back(std::move(item));
        return added;
    }
    // Takes over a mesh object made for this list (its Owner must be this list).
    TMeshObject& Add(std::unique_ptr<TMeshObject> item);
    void Remove(TMeshObject& item);
    // Drops the material caches, then destroys every mesh object.
    void Clear();

    void MorphTo(int frameIndex);
    void Lerp(int index1, int index2, float factor);
    // The smallest target count among the morphable mesh objects; 0 without any.
    int MorphTargetCount() const;
    // Over all mesh objects' vertices, from min = +infinity and max = -infinity.
    void GetExtents(TAffineVector& min, TAffineVector& max) const;
    void Translate(const TAffineVector& delta);
    int TriangleCount() const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    TGLBaseMesh* owner_;
    std::vector<std::unique_ptr<TMeshObject>> items_;
};

// ---- readers and their registry ----

enum TDataFileCapability : unsigned { dfcRead = 1u << 0, dfcWrite = 1u << 1 };
using TDataFileCapabilities = unsigned;

class TVectorFile;
enum TMeshNormalsOrientation { mnoDefault, mnoInvert };

// A reader class: its name, what it can do and how to make one for a mesh.
struct TVectorFileClass {
    const char* ClassName;
    TDataFileCapabilities Capabilities;
    std::unique_ptr<TVectorFile> (*Create)(TGLBaseMesh* owner);
};

// Base of the model readers. A reader is made for one mesh, used once and freed.
class TVectorFile {
public:
    // A null owner is an assertion failure.
    explicit TVectorFile(TGLBaseMesh* owner);
    virtual ~TVectorFile() = default;

    virtual const TVectorFileClass& Class() const = 0;
    TGLBaseMesh& Owner() const { return *owner_; }
    const std::string& ResourceName() const { return resourceName_; }
    void SetResourceName(const std::string& name) { resourceName_ = name; }
    TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
    virtual void SetNormalsOrientation(TMeshNormalsOrientation orientation) { normalsOrientation_ = orientation; }

    // Reads into the owner's MeshObjects (appending).
    virtual void LoadFromStream(std::istream& stream) = 0;
    // Writes the owner's MeshObjects; readers that cannot raise
    // "Export for <class name> not available.".
    virtual void SaveToStream(std::ostream& stream);

private:
    TGLBaseMesh* owner_;
    std::string resourceName_;
    TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
};

struct TVectorFileFormat {
    const TVectorFileClass* VectorFileClass;
    std::string Extension;  // lower case, without the dot
    std::string Description;
    int DescIndex = 0;
};

class TVectorFileFormatsList {
public:
    void Add(const std::string& extension, const std::string& description, int descIndex,
             const TVectorFileClass& fileClass);
    // The class registered last for the extension (any letter case), or null.
    const TVectorFileClass* FindExt(const std::string& extension) const;
    int Count() const { return static_cast<int>(formats_.size()); }
    const TVectorFileFormat& Items(int index) const { return formats_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TVectorFileFormat> formats_;
};

// The process-wide registry, made on first use with the readers of this
// system registered in the order sgm, md2, 3ds, prj, glb, gltf.
TVectorFileFormatsList& VectorFileFormats();
void AddVectorFileFormat(const std::string& extension, const std::string& description,
                         const TVectorFileClass& fileClass);
const TVectorFileClass* FindExtension(const std::string& extension);
// The reader class for the file name's extension; EInvalidVectorFile
// "Unknown file extension (<extension as written>)" when there is none, or,
// for a name without an extension, a message that says so.
const TVectorFileClass& FormatForFileName(const std::string& fileName);

// ---- meshes ----

enum TMeshAutoCentering : unsigned {
    macCenterX = 1u << 0,
    macCenterY = 1u << 1,
    macCenterZ = 1u << 2,
    macUseBarycenter = 1u << 3
};
using TMeshAutoCenterings = unsigned;

// One animation name a reader derived from frame names: the name and the
// first frame that carried it, in order of first appearance.
struct FrameNameEntry {
    std::string Name;
    int FirstFrame = 0;
};

// The scene object that owns and draws mesh objects. Subclasses plug into the
// load sequence and the drawing through the virtual hooks below.
class TGLBaseMesh : public TGLSceneObject {
public:
    TGLBaseMesh();
    ~TGLBaseMesh() override;

    TMeshObjectList& MeshObjects() { return meshObjects_; }
    const TMeshObjectList& MeshObjects() const { return meshObjects_; }
    TSkeleton& Skeleton() { return skeleton_; }
    const TSkeleton& Skeleton() const { return skeleton_; }

    TMeshAutoCenterings AutoCentering() const { return autoCentering_; }
    void SetAutoCentering(TMeshAutoCenterings value) { autoCentering_ = value; }
    // The library the face groups' MaterialName refer to (also the one the
    // object's own material may refer to).
    TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
    void SetMaterialLibrary(TGLMaterialLibrary* library);
    TGLMaterialLibrary* LightmapLibrary() const { return lightmapLibrary_; }
    void SetLightmapLibrary(TGLMaterialLibrary* library);
    bool UseMeshMaterials() const { return useMeshMaterials_; }
    void SetUseMeshMaterials(bool value);
    TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
    void SetNormalsOrientation(TMeshNormalsOrientation value);
    bool TolerateMissingTextures() const { return tolerateMissingTextures_; }
    void SetTolerateMissingTextures(bool value) { tolerateMissingTextures_ = value; }
    // A reader met a texture picture it could not load and, as
    // TolerateMissingTextures allows, left the material untextured: the
    // picture's name as the model gives it, the material's, and what is wrong.
    std::function<void(TGLBaseMesh* sender, const std::string& pictureName, const std::string& materialName,
                       const std::string& reason)>
        OnMissingTexture;
    bool MaterialsPrepared() const { return materialsPrepared_; }

    // ---- loading and saving ----
    // Empty name: nothing. Otherwise opens the file through CreateFileStream
    // and calls LoadFromStream.
    void LoadFromFile(const std::string& fileName);
    // The load sequence: clear, pick the reader by extension, read, centre,
    // PrepareMesh. A reader's error propagates; what it added stays.
    virtual void LoadFromStream(const std::string& fileName, std::istream& stream);
    // Like the load sequence, without clearing and centring: appends.
    void AddDataFromFile(const std::string& fileName);
    void AddDataFromStream(const std::string& fileName, std::istream& stream);
    // Writes MeshObjects with the reader class of the file name's extension.
    void SaveToFile(const std::string& fileName);
    void SaveToStream(const std::string& fileName, std::ostream& stream);

    // The last step of the load and add sequences. Here: StructureChanged.
    virtual void PrepareMesh();
    // Called by readers that derive animation names from frame names; the
    // list is in order of first appearance. Nothing here.
    virtual void FillAnimationsFromFrameNames(const std::vector<FrameNameEntry>& entries, int frameCount) {
        (void)entries;
        (void)frameCount;
    }

    // Called by readers that fill the skeleton with named animations. Nothing here.
    virtual void FillAnimationsFromSkeleton() {}

    void PerformAutoCentering();
    void PrepareMaterials();
    void DropMaterials();
    // Forgets the extents, drops materials, prepares the face groups and
    // flags the object for rebuilding.
    void StructureChanged() override;
    // Half the size of the mesh along each axis, unscaled (cached).
    TVector AxisAlignedDimensionsUnscaled();

    // ---- drawing ----
    void RenderContent(TRenderContextInfo& rci) override;
    void DestroyHandles() override;

protected:
    // Called first in every drawing: a chance to (re)build the geometry that
    // is about to be drawn (an animated mesh blends its frames here).
    virtual void PrepareDrawnGeometry(TRenderContextInfo& rci) { (void)rci; }
    // The pass in which the library materials of the face groups prepare
    // themselves before drawing, with the current material library.
    virtual void PrepareMaterialsPass(TGLMaterialLibrary& currentLibrary);
    // Draws every visible mesh object.
    virtual void DrawMeshObjects(TMeshRenderState& state);

private:
    void ReadWithReader(const std::string& fileName, std::istream& stream);

    TMeshObjectList meshObjects_;
    TSkeleton skeleton_;
    TMeshAutoCenterings autoCentering_ = 0;
    TGLMaterialLibrary* materialLibrary_ = nullptr;
    TGLMaterialLibrary* lightmapLibrary_ = nullptr;
    bool useMeshMaterials_ = true;
    TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
    bool tolerateMissingTextures_ = false;
    TVector axisAlignedDimensionsCache_ = VectorMake(-1, 0, 0, 0);
    bool materialsPrepared_ = false;
};

// A static mesh.
class TGLFreeForm : public TGLBaseMesh {
public:
    TGLFreeForm() { SetUseMeshMaterials(true); }
};
