/*
 * Fills, changes, measures and saves the mesh model, and picks the reader or writer for a file by
 * its extension. A load clears the mesh, lets a reader append mesh objects, centres them and ends
 * in StructureChanged, which drops whatever was derived from the old content. Calls on the mesh
 * pass to the mesh object list, from there to each mesh object and on to its face groups or morph
 * targets. Face groups cache pointers into the material library, so these caches are dropped
 * before the library changes or the groups are destroyed.
 */
#include "models/GLVectorFileObjects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/FileWriting.h"
#include "scene/DataFile.h"

// Registers the readers of this system (models/VectorFileFormatRegistration.cpp).
void RegisterStandardVectorFileFormats(TVectorFileFormatsList& list);

namespace {

std::string LowerCase(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Finds the item by address, not by value, and erases its owning pointer. That destroys the item,
// so the caller's reference is dead afterwards and later items move down one index.
template <typename Items, typename Item>
void RemoveItem(Items& items, Item& item) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == &item; });
    if (found == items.end()) throw Exception("The item does not belong to this list");
    items.erase(found);
}

// Shared by the Items methods of the owner lists. The list is const but the item is not, because a
// const unique_ptr still gives access to a mutable object.
template <typename Items>
auto& CheckedItem(const Items& items, int index) {
    // The negative test comes first, since a negative index converted to size_t would become a
    // huge position.
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return *items[static_cast<std::size_t>(index)];
}

}  // namespace

// ---- TBaseMeshObject ----

void TBaseMeshObject::Clear() {
    vertices_.Clear();
    normals_.Clear();
}

void TBaseMeshObject::Translate(const TAffineVector& delta) { vertices_.Translate(delta); }

void TBaseMeshObject::GetExtents(TAffineVector& min, TAffineVector& max) const { vertices_.GetExtents(min, max); }

// Works in three passes: list the corners of each triangle, compute one unit normal per triangle,
// then add these up per vertex and normalize. Because face normals are scaled before the summing,
// a large triangle counts no more than a small one at a shared vertex.
void TBaseMeshObject::BuildNormals(const TIntegerList& vertexIndices, int mode) {
    VELDT_ASSERT(mode == fgTriangles || mode == fgTriangleStrip);
    const int vertexCount = vertices_.Count();
    // All indices are checked here once, because the loops below use them on raw pointers without
    // further tests.
    for (const int index : vertexIndices) VELDT_ASSERT(index >= 0 && index < vertexCount);

    // The corners of every face, then the faces' unit normals in one batch.
    const int* idx = vertexIndices.List();
    const int count = vertexIndices.Count();
    std::vector<int> corners;
    if (mode == fgTriangles) {
        // Leftover indices that do not complete a triangle are ignored: with 7 indices, (7 / 3) *
        // 3 = 6 are used.
        corners.assign(idx, idx + (count / 3) * 3);
    } else {
        // A strip of n indices yields n - 2 triangles. Indices 0 1 2 3 give the corners (0, 1, 2)
        // and then (1, 3, 2), the swap keeping both facing the same way. Writing k + 2 < count
        // also handles lists of fewer than three indices, which yield none.
        for (int k = 0; k + 2 < count; ++k) {
            // Every other triangle of a strip runs the other way round.
            corners.insert(corners.end(),
                           {idx[k], k % 2 == 0 ? idx[k + 1] : idx[k + 2], k % 2 == 0 ? idx[k + 2] : idx[k + 1]});
        }
    }
    const int faceCount = static_cast<int>(corners.size() / 3);
    const TAffineVector* v = vertices_.List();
    std::vector<TAffineVector> faces(static_cast<std::size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        const TAffineVector& a = v[corners[3 * f]];
        // The order of the two edges sets the side the normal points to; swapping them would turn
        // every normal round.
        faces[f] = VectorCrossProduct(v[corners[3 * f + 1]] - a, v[corners[3 * f + 2]] - a);
    }
    NormalizeVectorArray(faces.data(), faceCount);

    normals_.Clear();
    // One normal per vertex, including vertices that no face uses. The loop below adds to these
    // entries, so it relies on them being zero at this point.
    normals_.SetCount(vertexCount);
    TAffineVector* n = normals_.List();
    for (int f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) n[corners[3 * f + c]] += faces[f];
    NormalizeVectorArray(n, vertexCount);
}

// ---- face groups ----

void TFaceGroup::PrepareMaterialCache(TGLMaterialLibrary* library) {
    // With no library or an empty name the cache becomes null, so a pointer from an earlier
    // library never remains.
    materialCache_ = (library && !materialName_.empty()) ? library->LibMaterialByName(materialName_) : nullptr;
}

void TFGVertexIndexList::SetMode(int mode) {
    // Checked before the cast, because the enum is stored in 8 bits and a value such as 256 would
    // otherwise turn into 0, a valid mode.
    VELDT_ASSERT(mode >= fgTriangles && mode <= fgTriangleFan);
    mode_ = static_cast<TFaceGroupMeshMode>(mode);
}

int TFGVertexIndexList::TriangleCount() const {
    // Counts from the number of indices alone: 7 indices make 2 separate triangles, or 5 in a
    // strip or fan. The max keeps lists of 0 or 1 index from giving a negative count.
    const int count = vertexIndices_.Count();
    switch (mode_) {
        case fgTriangles:
        case fgFlatTriangles: return count / 3;
        case fgTriangleStrip:
        case fgTriangleFan: return std::max(count - 2, 0);
    }
    return 0;
}

TFaceGroup& TFaceGroups::Items(int index) const { return CheckedItem(items_, index); }

void TFaceGroups::Remove(TFaceGroup& item) { RemoveItem(items_, item); }

void TFaceGroups::DropMaterialCaches() {
    for (const auto& group : items_) group->DropMaterialCache();
}

// ---- TMeshObject ----

void TMeshObject::SetMode(int mode) {
    VELDT_ASSERT(mode >= mmTriangles && mode <= mmFaceGroups);
    mode_ = static_cast<TMeshObjectMode>(mode);
}

// Empties the data but leaves the name, visibility, mode and rendering options as they are.
void TMeshObject::Clear() {
    TBaseMeshObject::Clear();
    faceGroups_.Clear();
    colors_.Clear();
    texCoords_.Clear();
    lightMapTexCoords_.Clear();
}

int TMeshObject::TriangleCount() const {
    switch (mode_) {
        case mmTriangles: return Vertices().Count() / 3;
        case mmTriangleStrip: return std::max(Vertices().Count() - 2, 0);
        // In this mode the object's own vertex count says nothing about its faces, as groups may
        // share or skip vertices, so the groups are summed.
        case mmFaceGroups: {
            int sum = 0;
            for (const auto& group : faceGroups_) sum += group->TriangleCount();
            return sum;
        }
    }
    return 0;
}

// ---- morph targets ----

TMeshMorphTarget& TMeshMorphTargetList::Items(int index) const { return CheckedItem(items_, index); }

TMeshMorphTarget& TMeshMorphTargetList::Add() {
    items_.push_back(std::make_unique<TMeshMorphTarget>(this));
    return *items_.back();
}

void TMeshMorphTargetList::Remove(TMeshMorphTarget& item) { RemoveItem(items_, item); }

void TMeshMorphTargetList::Translate(const TAffineVector& delta) {
    for (const auto& target : items_) target->Translate(delta);
}

void TMorphableMeshObject::Clear() {
    TMeshObject::Clear();
    morphTargets_.Clear();
}

// The targets must move together with the current vertices; otherwise the next MorphTo would put
// the object back at its old place.
void TMorphableMeshObject::Translate(const TAffineVector& delta) {
    TMeshObject::Translate(delta);
    morphTargets_.Translate(delta);
}

// Overwrites the object's current vertices and normals; the target itself is unchanged. A target
// without normals leaves those of the previously shown frame in place.
void TMorphableMeshObject::MorphTo(int index) {
    if (index == 0 && morphTargets_.Count() == 0) return;
    VELDT_ASSERT(index >= 0 && index < morphTargets_.Count());
    const TMeshMorphTarget& target = morphTargets_[index];
    if (target.Vertices().Count() > 0) Vertices().Assign(target.Vertices());
    if (target.Normals().Count() > 0) Normals().Assign(target.Normals());
}

// Lerp is in MeshLerp.cpp (compiled for speed).

// ---- TMeshObjectList ----

TMeshObjectList::~TMeshObjectList() { Clear(); }

TMeshObject& TMeshObjectList::Items(int index) const { return CheckedItem(items_, index); }

TMeshObject& TMeshObjectList::Add(std::unique_ptr<TMeshObject> item) {
    // An item's owner is fixed when it is constructed, so one made for another list cannot be
    // adopted here. A null pointer fails as well.
    VELDT_ASSERT(item && item->Owner() == this);
    items_.push_back(std::move(item));
    return *items_.back();
}

void TMeshObjectList::Remove(TMeshObject& item) { RemoveItem(items_, item); }

void TMeshObjectList::Clear() {
    for (const auto& item : items_) item->FaceGroups().DropMaterialCaches();
    items_.clear();
}

// Mesh objects that are not morphable are skipped. The index must suit every morphable one, which
// holds for indices below MorphTargetCount.
void TMeshObjectList::MorphTo(int frameIndex) {
    for (const auto& item : items_)
        if (auto* morphable = dynamic_cast<TMorphableMeshObject*>(item.get())) morphable->MorphTo(frameIndex);
}

void TMeshObjectList::Lerp(int index1, int index2, float factor) {
    for (const auto& item : items_)
        if (auto* morphable = dynamic_cast<TMorphableMeshObject*>(item.get())) morphable->Lerp(index1, index2, factor);
}

int TMeshObjectList::MorphTargetCount() const {
    // The minimum gives the frames that all morphable objects share: with 10 and 8 targets the
    // result is 8, so indices 0 to 7 work for both. The flag keeps the starting maximum from being
    // returned when there is no morphable object.
    int result = std::numeric_limits<int>::max();
    bool any = false;
    for (const auto& item : items_) {
        if (const auto* morphable = dynamic_cast<const TMorphableMeshObject*>(item.get())) {
            result = std::min(result, morphable->MorphTargets().Count());
            any = true;
        }
    }
    return any ? result : 0;
}

void TMeshObjectList::GetExtents(TAffineVector& min, TAffineVector& max) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starting inverted lets the first vertex set both bounds. Without vertices min stays above
    // max, and callers test min <= max to recognise that case.
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (const auto& item : items_) {
        for (const TAffineVector& v : item->Vertices()) {
            for (int k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], v[k]);
                max[k] = std::max(max[k], v[k]);
            }
        }
    }
}

void TMeshObjectList::Translate(const TAffineVector& delta) {
    for (const auto& item : items_) item->Translate(delta);
}

int TMeshObjectList::TriangleCount() const {
    int sum = 0;
    for (const auto& item : items_) sum += item->TriangleCount();
    return sum;
}

// ---- readers and registry ----

TVectorFile::TVectorFile(TGLBaseMesh* owner) : owner_(owner) { VELDT_ASSERT(owner != nullptr); }

void TVectorFile::SaveToStream(std::ostream&) {
    throw Exception(std::string("Export for ") + Class().ClassName + " not available.");
}

void TVectorFileFormatsList::Add(const std::string& extension, const std::string& description, int descIndex,
                                 const TVectorFileClass& fileClass) {
    // Only the address of the class record is kept, so it must live as long as the registry. The
    // extension is stored in lower case to match the key FindExt builds.
    formats_.push_back({&fileClass, LowerCase(extension), description, descIndex});
}

const TVectorFileClass* TVectorFileFormatsList::FindExt(const std::string& extension) const {
    const std::string key = LowerCase(extension);
    // Searched from the end, so a format added later replaces an earlier one with the same
    // extension.
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
        if (it->Extension == key) return it->VectorFileClass;
    return nullptr;
}

TVectorFileFormatsList& VectorFileFormats() {
    // Registered here rather than by each reader's own static initialiser, so
    // that the readers are present however the library is linked.
    static TVectorFileFormatsList list = [] {
        // Filled through a local list passed as an argument. A registration function that called
        // VectorFileFormats instead would re-enter the initialisation of the static, which C++
        // does not allow.
        TVectorFileFormatsList made;
        RegisterStandardVectorFileFormats(made);
        return made;
    }();
    return list;
}

void AddVectorFileFormat(const std::string& extension, const std::string& description,
                         const TVectorFileClass& fileClass) {
    VectorFileFormats().Add(extension, description, 0, fileClass);
}

const TVectorFileClass* FindExtension(const std::string& extension) { return VectorFileFormats().FindExt(extension); }

namespace {

// The extension of the last path component, from its last dot, without the dot.
std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.rfind('.');
    // A dot in a folder name does not count: in "maps.v2/tower" the dot is at 4 and the name
    // starts at 8, so the result is empty. "maps.v2/tower.MD2" gives "MD2", with its case kept.
    if (dot != std::string::npos && dot >= nameStart) return fileName.substr(dot + 1);
    return std::string();
}

// What a message calls a file of this name: "MD2", "3DS", "SGM".
std::string FormatKind(const std::string& fileName) {
    std::string kind = ExtensionOf(fileName);
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return kind;
}

}  // namespace

const TVectorFileClass& FormatForFileName(const std::string& fileName) {
    const std::string extension = ExtensionOf(fileName);
    const TVectorFileClass* found = FindExtension(extension);
    if (found) return *found;
    if (extension.empty()) {
        // "Unknown file extension ()" would not say what is wrong.
        std::string known;
        const TVectorFileFormatsList& formats = VectorFileFormats();
        // Builds a list such as ".sgm, .md2", with the separator before every entry but the first.
        for (int i = 0; i < formats.Count(); ++i) known += (i ? ", ." : ".") + formats.Items(i).Extension;
        throw EInvalidVectorFile("\"" + fileName + "\": the file name has no extension, and the extension tells the "
                                 "model's format (" + known + ")");
    }
    throw EInvalidVectorFile("Unknown file extension (" + extension + ")");
}

// ---- TGLBaseMesh ----

TGLBaseMesh::TGLBaseMesh() : meshObjects_(this) {}

TGLBaseMesh::~TGLBaseMesh() {
    DropMaterials();
    skeleton_.Clear();
    meshObjects_.Clear();
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary* library) {
    if (materialLibrary_ == library) return;
    // The cached materials belong to the old library, so they are let go while it is still the
    // current one.
    DropMaterials();
    DestroyHandles();
    materialLibrary_ = library;
    // The object's own material may name a material of the same library.
    TGLSceneObject::SetMaterialLibrary(library);
    StructureChanged();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* library) {
    if (lightmapLibrary_ == library) return;
    DestroyHandles();
    lightmapLibrary_ = library;
    StructureChanged();
}

void TGLBaseMesh::SetUseMeshMaterials(bool value) {
    if (useMeshMaterials_ == value) return;
    useMeshMaterials_ = value;
    if (!value) DropMaterials();
    StructureChanged();
}

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation value) {
    if (normalsOrientation_ == value) return;
    normalsOrientation_ = value;
    StructureChanged();
}

void TGLBaseMesh::LoadFromFile(const std::string& fileName) {
    if (fileName.empty()) return;
    const std::unique_ptr<std::istream> stream = CreateFileStream(fileName);
    LoadFromStream(fileName, *stream);
}

void TGLBaseMesh::ReadWithReader(const std::string& fileName, std::istream& stream) {
    // The format comes from the name alone, and the stream's content is not consulted. An unknown
    // extension throws here, outside the try block, so that message is passed on as it is.
    const TVectorFileClass& fileClass = FormatForFileName(fileName);
    const std::unique_ptr<TVectorFile> reader = fileClass.Create(this);
    reader->SetResourceName(fileName);
    reader->SetNormalsOrientation(normalsOrientation_);
    try {
        reader->LoadFromStream(stream);
    } catch (Exception& error) {
        NameFileInError(error, FormatKind(fileName), fileName);
        // A bare throw passes on the same exception object with its own type, so a caller can
        // still catch EInvalidModelData as such.
        throw;
    }
}

void TGLBaseMesh::LoadFromStream(const std::string& fileName, std::istream& stream) {
    if (fileName.empty()) return;
    // The old content goes before the extension is looked up, so an unknown format also leaves the
    // mesh empty.
    meshObjects_.Clear();
    skeleton_.Clear();
    ReadWithReader(fileName, stream);
    // Centring moves vertices, so it has to come before PrepareMesh, which discards the cached
    // extents.
    PerformAutoCentering();
    PrepareMesh();
}

void TGLBaseMesh::AddDataFromFile(const std::string& fileName) {
    if (fileName.empty()) return;
    const std::unique_ptr<std::istream> stream = CreateFileStream(fileName);
    AddDataFromStream(fileName, *stream);
}

void TGLBaseMesh::AddDataFromStream(const std::string& fileName, std::istream& stream) {
    if (fileName.empty()) return;
    // No centring follows, because it would also shift the mesh objects that were there before.
    ReadWithReader(fileName, stream);
    PrepareMesh();
}

void TGLBaseMesh::SaveToFile(const std::string& fileName) {
    if (fileName.empty()) return;
    // Written whole or not at all: a writer that fails leaves no half-written file.
    WriteFileAtomically(fileName, [&](std::ostream& stream) { SaveToStream(fileName, stream); });
}

void TGLBaseMesh::SaveToStream(const std::string& fileName, std::ostream& stream) {
    const TVectorFileClass& fileClass = FormatForFileName(fileName);
    const std::unique_ptr<TVectorFile> writer = fileClass.Create(this);
    writer->SetResourceName(fileName);
    writer->SetNormalsOrientation(normalsOrientation_);
    // A format class that does not override SaveToStream throws here.
    writer->SaveToStream(stream);
}

void TGLBaseMesh::PrepareMesh() { StructureChanged(); }

// Moves the mesh so that its centre lies at the origin. For x values 0, 0 and 3 the barycentre is
// 1 and the shift -1, while the box centre is 1.5 and the shift -1.5. The barycentre flag takes
// precedence and moves all three axes, whatever the axis flags say.
void TGLBaseMesh::PerformAutoCentering() {
    TAffineVector delta{};
    if (autoCentering_ & macUseBarycenter) {
        // Summed in double: a large model's sum of singles would drift.
        double sum[3] = {0, 0, 0};
        long long count = 0;
        for (const auto& item : meshObjects_) {
            for (const TAffineVector& v : item->Vertices()) {
                sum[0] += v.x;
                sum[1] += v.y;
                sum[2] += v.z;
            }
            count += item->Vertices().Count();
        }
        // Without vertices there is no mean, and the division below would be by zero.
        if (count == 0) return;
        for (int k = 0; k < 3; ++k) delta[k] = static_cast<float>(-sum[k] / static_cast<double>(count));
    } else {
        if (!(autoCentering_ & (macCenterX | macCenterY | macCenterZ))) return;
        TAffineVector min, max;
        meshObjects_.GetExtents(min, max);
        const unsigned flags[3] = {macCenterX, macCenterY, macCenterZ};
        // Axes that are not flagged keep a shift of 0. The min <= max test skips a mesh without
        // vertices, where adding the two infinities would give NaN.
        for (int k = 0; k < 3; ++k)
            if ((autoCentering_ & flags[k]) && min[k] <= max[k]) delta[k] = -(min[k] + max[k]) / 2;
    }
    // The shift is worked out from the current vertices only, but morphable objects apply it to
    // all their targets too, so the frames keep their positions relative to each other.
    meshObjects_.Translate(delta);
}

// Looks up each face group's material by name once, so that later use needs only the cached
// pointer. The pointers hold until DropMaterials.
void TGLBaseMesh::PrepareMaterials() {
    if (materialsPrepared_) DropMaterials();
    for (const auto& item : meshObjects_)
        for (const auto& group : item->FaceGroups()) group->PrepareMaterialCache(materialLibrary_);
    materialsPrepared_ = true;
}

void TGLBaseMesh::DropMaterials() {
    if (!materialsPrepared_) return;
    for (const auto& item : meshObjects_) item->FaceGroups().DropMaterialCaches();
    materialsPrepared_ = false;
}

void TGLBaseMesh::StructureChanged() {
    // A negative x marks the cached dimensions as stale; computed ones are zero or more, so the
    // two cannot be confused.
    axisAlignedDimensionsCache_.x = -1;
    DropMaterials();
    for (const auto& item : meshObjects_)
        for (const auto& group : item->FaceGroups()) group->Prepare();
    TGLSceneObject::StructureChanged();
}

TVector TGLBaseMesh::AxisAlignedDimensionsUnscaled() {
    if (axisAlignedDimensionsCache_.x < 0) {
        TAffineVector min, max;
        meshObjects_.GetExtents(min, max);
        // Takes the larger distance from the origin on each axis, so x from -1 to 3 gives 3 and a
        // centred range of -2 to 2 gives 2. A mesh without vertices gives 0, which also counts as
        // a valid cached value.
        for (int k = 0; k < 3; ++k)
            axisAlignedDimensionsCache_[k] = min[k] <= max[k] ? std::max(std::abs(min[k]), std::abs(max[k])) : 0;
        axisAlignedDimensionsCache_.w = 0;
    }
    return axisAlignedDimensionsCache_;
}
