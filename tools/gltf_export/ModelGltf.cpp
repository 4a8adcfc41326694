/*
 * Writes a model's visible mesh objects into a glTF document as nodes under one turned root node,
 * with their materials, morph targets and named animations. AddModel hands each object to a
 * ModelBuilder, which collects its frames, expands its face groups into triangle corners and
 * merges equal corners into vertices. The first frame becomes the base mesh and each later one a
 * morph target. Animations follow only after the last object, because they need the highest frame
 * count and the nodes that reach it. Pictures that cannot be embedded and animations that cannot
 * be written become notes in the report, while inconsistent mesh data throws.
 */
#include "tools/gltf_export/ModelGltf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "animation/ActorAnimations.h"
#include "base/Exceptions.h"
#include "base/FileReading.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLMaterial.h"
#include "scene/Picture.h"
#include "scene/PictureBudget.h"
#include "scene/PictureStore.h"
#include "tools/landscape_tool/LandCoverExport.h"

namespace {

// A model's own up axis, where a normal without direction is given one.
constexpr TAffineVector kModelUp{0, 0, 1};

// One corner of a triangle as a glTF vertex sees it.
struct Corner {
    int vertex = 0;          // index into the mesh object's (and each target's) vertices
    int normal = 0;          // index into its normals
    TAffineVector texCoord;  // s, t (z unused)
    // The texture coordinate is compared by its bytes, as CornerHash reads it, so equal corners
    // have equal hashes. 0 and -0 therefore count as different, which costs an extra vertex at
    // most. All of texCoord is compared, so z must hold the same value in each corner.
    bool operator==(const Corner& other) const {
        return vertex == other.vertex && normal == other.normal &&
               std::memcmp(&texCoord, &other.texCoord, sizeof(texCoord)) == 0;
    }
};

// Mixes the vertex, the normal and the bits of s and t. z is left out, which is allowed: corners
// that differ only there would collide but still compare unequal.
struct CornerHash {
    std::size_t operator()(const Corner& c) const {
        uint32_t s, t;
        std::memcpy(&s, &c.texCoord.x, 4);
        std::memcpy(&t, &c.texCoord.y, 4);
        uint64_t h = static_cast<uint32_t>(c.vertex) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(c.normal)) << 32 | s) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
        h ^= t + 0x9E3779B9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// The triangles of a face group as corner triples, in drawing order.
struct GroupTriangles {
    std::vector<Corner> corners;  // three per triangle
    bool flat = false;            // normals are the face's own (fgFlatTriangles)
    // When false, the primitive is written without TEXCOORD_0 and the corners' texCoord is not
    // used.
    bool hasTexCoords = false;
};

// Throws unless 0 <= index < count, so with a count of 0 no index passes. The reads in
// MakePrimitive have no check of their own and rely on this one.
void CheckIndex(int index, int count, const std::string& what, const std::string& meshName) {
    if (index < 0 || index >= count)
        throw Exception("Mesh object \"" + meshName + "\": " + what + " index " + std::to_string(index) +
                        " outside 0 .. " + std::to_string(count - 1));
}

// Expands a group's index list by its mode into triangles of list positions.
std::vector<int> TrianglePositions(TFaceGroupMeshMode mode, int count) {
    // The results are places in the index list, not vertex numbers, so the same place can also be
    // looked up in the lists of normals and texture coordinates that run beside it.
    std::vector<int> positions;
    switch (mode) {
        case fgTriangles:
        case fgFlatTriangles:
            // Left-over entries are ignored: 7 indices make 2 triangles.
            for (int i = 0; i + 2 < count; i += 3) positions.insert(positions.end(), {i, i + 1, i + 2});
            break;
        case fgTriangleStrip:
            // Every other triangle of a strip is wound the other way round.
            for (int i = 0; i + 2 < count; ++i) {
                // Five entries give (0, 1, 2), (2, 1, 3) and (2, 3, 4), which all face the same
                // way. Degenerate triangles are kept here.
                if (i % 2 == 0) positions.insert(positions.end(), {i, i + 1, i + 2});
                else positions.insert(positions.end(), {i + 1, i, i + 2});
            }
            break;
        case fgTriangleFan:
            // Five entries give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
            for (int i = 1; i + 1 < count; ++i) positions.insert(positions.end(), {0, i, i + 1});
            break;
    }
    return positions;
}

// Resolves each place in the group to vertex, normal and texture coordinate. Texture coordinates
// are taken from the first source that exists: the group's own per corner, then its index list
// into the object's, then the object's by vertex number if there is one for each vertex.
GroupTriangles CollectTriangles(const TMeshObject& object, const TFGVertexIndexList& group) {
    const std::string& meshName = object.Name();
    const TIntegerList& vertexIndices = group.VertexIndices();
    const int vertexCount = object.Vertices().Count();
    const auto* separate = dynamic_cast<const TFGVertexNormalTexIndexList*>(&group);
    const auto* perCorner = dynamic_cast<const TFGIndexTexCoordList*>(&group);
    // A group of this type may leave either list empty; the vertex number then serves in its
    // place.
    const bool normalIndexed = separate && separate->NormalIndices().Count() > 0;
    const bool texIndexed = separate && separate->TexCoordIndices().Count() > 0;

    GroupTriangles result;
    result.flat = group.Mode() == fgFlatTriangles;
    result.hasTexCoords = perCorner || texIndexed || object.TexCoords().Count() == vertexCount;
    // The group's coordinates are read at the same places as its vertex indices, so the two lists
    // must be equally long.
    if (perCorner && perCorner->TexCoords().Count() != vertexIndices.Count())
        throw Exception("Mesh object \"" + meshName + "\": a face group has " +
                        std::to_string(perCorner->TexCoords().Count()) + " texture coordinates for " +
                        std::to_string(vertexIndices.Count()) + " corners");
    for (const int position : TrianglePositions(group.Mode(), vertexIndices.Count())) {
        Corner corner;
        corner.vertex = vertexIndices[position];
        CheckIndex(corner.vertex, vertexCount, "vertex", meshName);
        // Not checked against the normals here, since the object may have none. MakePrimitive
        // checks it once it knows that normals are used.
        corner.normal = corner.vertex;
        if (normalIndexed) {
            corner.normal = separate->NormalIndices()[position];
            CheckIndex(corner.normal, object.Normals().Count(), "normal", meshName);
        }
        if (perCorner) {
            corner.texCoord = perCorner->TexCoords()[position];
        } else if (texIndexed) {
            const int t = separate->TexCoordIndices()[position];
            CheckIndex(t, object.TexCoords().Count(), "texture coordinate", meshName);
            corner.texCoord = object.TexCoords()[t];
        } else if (result.hasTexCoords) {
            corner.texCoord = object.TexCoords()[corner.vertex];
        }
        // Corners are compared and merged by their bytes, so a stray z would keep otherwise equal
        // corners apart.
        corner.texCoord.z = 0;
        result.corners.push_back(corner);
    }
    return result;
}

// The mesh object's own vertices drawn without face groups.
GroupTriangles CollectPlainTriangles(const TMeshObject& object) {
    GroupTriangles result;
    const int count = object.Vertices().Count();
    result.hasTexCoords = object.TexCoords().Count() == count;
    // Modes other than the strip are read as a plain triangle list.
    const TFaceGroupMeshMode mode = object.Mode() == mmTriangleStrip ? fgTriangleStrip : fgTriangles;
    for (const int position : TrianglePositions(mode, count)) {
        Corner corner;
        // Without indices, the place in the list is the vertex number itself, and the normal goes
        // with it.
        corner.vertex = corner.normal = position;
        if (result.hasTexCoords) corner.texCoord = object.TexCoords()[position];
        corner.texCoord.z = 0;
        result.corners.push_back(corner);
    }
    return result;
}

TAffineVector Subtract(const TAffineVector& a, const TAffineVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The cross product of two edges, not brought to unit length. (0, 0, 0), (1, 0, 0), (0, 1, 0) give
// (0, 0, 1); swapping two corners turns it round, and a triangle without area gives zero.
TAffineVector FaceNormal(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c) {
    const TAffineVector u = Subtract(b, a), v = Subtract(c, a);
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// One frame's vertices and normals (the mesh object's own, or a morph target's),
// and the earlier frames (from 1 on) that hold the same, if any.
struct FrameData {
    // Both lists belong to the mesh object or its morph target and are only borrowed, so that
    // object must outlive the frames.
    const TAffineVectorList* vertices;
    const TAffineVectorList* normals;
    // Negative when no earlier frame matches. Frame 0 is never named, because it is the base and
    // has no target to share.
    int sameVerticesAs = -1;
    int sameNormalsAs = -1;
};

// A key of a list from a few of its vectors: lists with different keys differ.
std::size_t SampleKey(const TAffineVectorList& list) {
    constexpr int kSamples = 16;
    const int count = list.Count();
    // Zeroed first, so an empty list has a fixed key.
    std::array<TAffineVector, kSamples> samples{};
    // Spreads the samples over the list: with 100 vectors they are numbers 0, 6, 12 and so on to
    // 93. A list shorter than 16 repeats some.
    for (int k = 0; k < kSamples && count > 0; ++k) samples[static_cast<std::size_t>(k)] = list[k * count / kSamples];
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(samples.data()), sizeof(samples)));
}

// For every frame from 1 on, the first earlier one from 1 on whose list (of
// frames' lists of one length) holds the same bytes; the frames of a held pose
// then share their morph targets' accessors instead of repeating them.
template <typename ListOf>
void FindSameFrames(std::vector<FrameData>& frames, ListOf listOf, int FrameData::*same) {
    // A multimap, because lists that differ outside the sampled vectors have the same key. The key
    // only narrows the search; the comparison of all bytes decides.
    std::unordered_multimap<std::size_t, int> byKey;
    for (std::size_t f = 1; f < frames.size(); ++f) {
        const TAffineVectorList& list = listOf(frames[f]);
        const std::size_t key = SampleKey(list);
        const auto [first, last] = byKey.equal_range(key);
        // Reading the other list at this list's length needs lists of equal length, which
        // AddMeshObject checks beforehand. Empty lists compare equal, so the frames of a mesh
        // without normals all share frame 1's normal target.
        for (auto it = first; it != last && frames[f].*same < 0; ++it)
            if (std::memcmp(list.List(), listOf(frames[static_cast<std::size_t>(it->second)]).List(),
                            static_cast<std::size_t>(list.Count()) * sizeof(TAffineVector)) == 0)
                frames[f].*same = it->second;
        // Only frames without a match are entered. If frames 1, 2 and 3 are equal, 2 and 3 both
        // refer to 1, so a reference leads straight to a frame with data of its own.
        if (frames[f].*same < 0) byKey.emplace(key, static_cast<int>(f));
    }
}

// Holds what the mesh objects of one export share: the materials made so far, the report and the
// record of morphing nodes. It keeps references to the document and the options, which must
// outlive it.
class ModelBuilder {
public:
    ModelBuilder(GltfDocument& document, TGLMaterialLibrary* library, const ModelGltfOptions& options)
        : document_(document), library_(library), options_(options) {}

    // Returns the index of the new node, or -1 when the object has nothing to draw. index only
    // serves to name an object without a name.
    int AddMeshObject(const TMeshObject& object, bool reverseWinding, int index);
    // The nodes of the morphable meshes with the most frames, and that count.
    std::vector<int> MorphNodes() const;
    int FrameCount() const { return frameCount_; }
    GltfExportReport& Report() { return report_; }

private:
    int MaterialFor(const std::string& materialName);
    int SkinMaterial();
    int TextureFromFile(const std::filesystem::path& file, const std::string& name);
    tinygltf::Primitive MakePrimitive(const TMeshObject& object, const std::vector<FrameData>& frames,
                                      GroupTriangles triangles, bool reverseWinding);

    GltfDocument& document_;
    TGLMaterialLibrary* library_;
    const ModelGltfOptions& options_;
    GltfExportReport report_;
    // By name, for materials found in the library. Faces whose material is not found there use
    // skinMaterial_.
    std::map<std::string, int> materials_;
    int skinMaterial_ = -2;                        // not made yet
    std::vector<std::pair<int, int>> morphNodes_;  // node, frames
    int frameCount_ = 0;
};

std::vector<int> ModelBuilder::MorphNodes() const {
    std::vector<int> nodes;
    // One weight track is shared by all these nodes, and glTF wants a weight for every target of
    // the mesh it drives. A mesh with fewer frames would not fit it. The answer is final only once
    // all objects are added.
    for (const auto& [node, frames] : morphNodes_)
        if (frames == frameCount_) nodes.push_back(node);
    return nodes;
}

// Returns the texture's index, or -1 after adding a note that says why. A picture that is missing
// or broken thus costs the material its texture but does not stop the export.
int ModelBuilder::TextureFromFile(const std::filesystem::path& file, const std::string& name) {
    const std::string shown = "\"" + file.string() + "\"";
    std::string bytes;
    try {
        bytes = ReadRegularFile(file, kMaxPictureFileSize);
    } catch (const std::exception& e) {
        report_.Notes.push_back("Picture " + shown + " not embedded: " + e.what());
        return -1;
    }
    // The kind is told from the bytes, not from the file's extension. An empty answer leads to
    // decoding further down.
    std::string mimeType = EmbeddableMimeType(bytes);
    try {
        if (!mimeType.empty()) {
            // Embedded as it is only when the program could load it whole:
            // no larger than a texture may be and within the picture memory.
            const TPictureHeader header = ReadPictureHeader(bytes.data(), bytes.size(), file.string());
            const unsigned maxSide = MaxPictureSide();
            // Judged from the header alone, before a decoder would have to set aside memory for
            // the claimed size.
            if (header.width < 1 || header.height < 1 || header.width > maxSide || header.height > maxSide) {
                report_.Notes.push_back("Picture " + shown + " not embedded: its header claims " +
                                        std::to_string(header.width) + " x " + std::to_string(header.height) +
                                        " pixels, which no texture may have (1 to " + std::to_string(maxSide) +
                                        " per side)");
                return -1;
            }
            // Clearing the type sends the picture down the decoding path below, although its
            // format could have been embedded.
            if (PictureCost(header.width, header.height) > PictureMemoryLeft()) mimeType.clear();
        }
        if (mimeType.empty()) {
            // Another kind of picture, or one too large for the picture memory:
            // as the program decodes it (smaller, where it must), as PNG.
            const std::shared_ptr<TBitmap24> decoded = LoadSharedPicture(file.string());
            bytes = EncodeBitmapPng(*decoded);
            mimeType = "image/png";
        }
    } catch (const std::exception& e) {
        report_.Notes.push_back("Picture " + shown + " not embedded: " + e.what());
        return -1;
    }
    // Reached only when the picture's bytes are ready, so failed pictures are not counted.
    ++report_.PicturesEmbedded;
    return document_.AddTexture(document_.AddEmbeddedImage(bytes, mimeType, name));
}

// The one material for faces that name none or one the library lacks. It is made once, even when
// the skin cannot be read; the notes therefore appear once and the file is not tried again for
// each face group.
int ModelBuilder::SkinMaterial() {
    if (skinMaterial_ != -2) return skinMaterial_;
    tinygltf::Material material;
    material.name = options_.Skin.empty() ? "Default" : options_.Skin.stem().string();
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    if (!options_.Skin.empty()) {
        const int texture = TextureFromFile(options_.Skin, material.name);
        if (texture >= 0) material.pbrMetallicRoughness.baseColorTexture.index = texture;
        else report_.Notes.push_back("The faces without a material of their own are exported untextured");
    } else if (!options_.NoSkinReason.empty()) {
        report_.Notes.push_back("The faces without a material of their own are exported untextured: " +
                                options_.NoSkinReason);
    }
    document_.Model().materials.push_back(std::move(material));
    skinMaterial_ = static_cast<int>(document_.Model().materials.size()) - 1;
    return skinMaterial_;
}

int ModelBuilder::MaterialFor(const std::string& materialName) {
    TGLLibMaterial* libMaterial =
        materialName.empty() || !library_ ? nullptr : library_->LibMaterialByName(materialName);
    if (!libMaterial) return SkinMaterial();
    // Looked up after the library, so names the library lacks do not get here and share the skin
    // material.
    if (const auto found = materials_.find(materialName); found != materials_.end()) return found->second;

    const TGLMaterial& source = libMaterial->Material();
    // w is the opacity. It is limited to 0 .. 1 below, with negative values and NaN becoming 0,
    // and it is not converted from sRGB as the three colours are.
    const TColorVector& diffuse = source.FrontProperties().Diffuse();
    tinygltf::Material material;
    material.name = materialName;
    // The program's colours are sRGB, as the display shows them; glTF's factors are linear.
    material.pbrMetallicRoughness.baseColorFactor = {LinearFromSrgb(diffuse.x), LinearFromSrgb(diffuse.y),
                                                     LinearFromSrgb(diffuse.z),
                                                     diffuse.w >= 0 ? std::min(diffuse.w, 1.0f) : 0.0f};
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    const TGLTextureImage& image = source.Texture().Image();
    const std::string& picture = image.FileName();
    // A picture with a file name is read from that file instead, even if it is loaded already, so
    // that its original bytes can be embedded.
    if (picture.empty() && image.HasPicture() && image.Bitmap().Width() > 0) {
        // A picture the reader took from the model file itself (glTF): as PNG.
        const int texture = document_.AddTexture(
            document_.AddEmbeddedImage(EncodeBitmapPng(image.Bitmap()), "image/png", materialName));
        material.pbrMetallicRoughness.baseColorTexture.index = texture;
    } else if (!picture.empty()) {
        // As the reader found it: as named, else beside the model.
        std::error_code error;
        std::filesystem::path file = picture;
        // A relative name is tried against the current directory first and the model's texture
        // folder second. The error code keeps exists from throwing when a path cannot be examined.
        if (!std::filesystem::exists(file, error) && file.is_relative()) file = options_.TextureFolder / picture;
        if (std::filesystem::exists(file, error)) {
            const int texture = TextureFromFile(file, materialName);
            if (texture >= 0) material.pbrMetallicRoughness.baseColorTexture.index = texture;
        } else {
            report_.Notes.push_back("Texture \"" + picture + "\" of material \"" + materialName +
                                    "\" not found: the material is exported untextured");
        }
    }
    // glTF materials are opaque by default and then ignore the alpha of the base colour, so a
    // translucent one has to say so.
    if (diffuse.w < 1) material.alphaMode = "BLEND";
    document_.Model().materials.push_back(std::move(material));
    const int index = static_cast<int>(document_.Model().materials.size()) - 1;
    // Entered also when its picture failed, so the note about it is not repeated for each face
    // group.
    materials_[materialName] = index;
    return index;
}

// Makes one primitive in four steps that build on each other: settle the winding and the normals,
// merge equal corners into vertices, write the first frame, then write the other frames as
// differences from it. triangles is taken by value because the first step alters it.
tinygltf::Primitive ModelBuilder::MakePrimitive(const TMeshObject& object, const std::vector<FrameData>& frames,
                                                GroupTriangles triangles, bool reverseWinding) {
    std::vector<Corner>& corners = triangles.corners;
    const FrameData& base = frames.front();
    const int normalCount = base.normals->Count();
    // Normals given for flat faces are passed over, since such faces are shaded by their own
    // plane.
    const bool hasNormals = !triangles.flat && normalCount > 0;
    if (hasNormals)
        for (const Corner& c : corners) CheckIndex(c.normal, normalCount, "normal", object.Name());
    // Must come before the face normals are computed, which follow from the order of the corners.
    // (0, 1, 2) becomes (0, 2, 1).
    if (reverseWinding)
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) std::swap(corners[i + 1], corners[i + 2]);

    // Flat faces get their face normal per corner: the corners of different
    // faces then stay apart as separate vertices.
    std::vector<TAffineVector> faceNormals;
    if (!hasNormals) {
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            const TAffineVector n =
                FaceNormal((*base.vertices)[corners[i].vertex], (*base.vertices)[corners[i + 1].vertex],
                           (*base.vertices)[corners[i + 2].vertex]);
            for (int k = 0; k < 3; ++k) {
                // Each corner gets a normal number of its own: 0, 1, 2 for the first triangle and
                // 3, 4, 5 for the second. No two corners are then equal, so the merging below
                // leaves one vertex per corner.
                corners[i + k].normal = static_cast<int>(faceNormals.size());
                faceNormals.push_back(n);
            }
        }
    }

    // A glTF vertex has one index for all its attributes, so corners may be merged only when
    // vertex, normal and texture coordinate all agree.
    std::unordered_map<Corner, uint32_t, CornerHash> vertexOf;
    std::vector<Corner> vertices;
    std::vector<uint32_t> indices;
    indices.reserve(corners.size());
    for (const Corner& c : corners) {
        // emplace leaves an entry that exists already untouched, and its number is used again. Two
        // triangles with a common edge and matching attributes turn 6 corners into 4 vertices,
        // with indices such as 0 1 2 2 1 3.
        const auto [it, added] = vertexOf.emplace(c, static_cast<uint32_t>(vertices.size()));
        if (added) vertices.push_back(c);
        indices.push_back(it->second);
    }

    std::vector<TAffineVector> positions, normals;
    positions.reserve(vertices.size());
    normals.reserve(vertices.size());
    for (const Corner& c : vertices) {
        // Positions, normals, texture coordinates and morph targets all follow the order of
        // vertices, which is the order of first use. The indices rely on that.
        positions.push_back((*base.vertices)[c.vertex]);
        const TAffineVector n =
            hasNormals ? (*base.normals)[c.normal] : faceNormals[static_cast<std::size_t>(c.normal)];
        normals.push_back(UnitNormalOr(n, kModelUp, report_.StandInNormals));
    }

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = document_.AddVec3(positions, true);
    // glTF demands minimum and maximum for positions only, so the normals go without them.
    primitive.attributes["NORMAL"] = document_.AddVec3(normals, true, GltfDocument::Bounds::Without);
    if (triangles.hasTexCoords) {
        std::vector<float> st;
        st.reserve(vertices.size() * 2);
        for (const Corner& c : vertices) {
            // OpenGL's t runs up from the picture's bottom row; glTF's v down from its top row.
            st.push_back(c.texCoord.x);
            st.push_back(1 - c.texCoord.y);
        }
        primitive.attributes["TEXCOORD_0"] = document_.AddVec2(st, true);
    }
    primitive.indices = document_.AddIndices(indices, vertices.size());

    // Each further frame as displacements from the first; a frame that holds
    // an earlier frame's vertices (or normals) refers to that frame's target.
    std::vector<TAffineVector> moved(vertices.size()), turned(vertices.size());
    // Frame f becomes target f - 1, because the first frame is the base. AddAnimations counts on
    // the same shift.
    for (std::size_t f = 1; f < frames.size(); ++f) {
        const FrameData& frame = frames[f];
        std::map<std::string, int> target;
        if (frame.sameVerticesAs > 0) {
            // That frame came earlier, so its target is there already. Equal vertices give equal
            // displacements, since both are measured from the same base.
            target["POSITION"] = primitive.targets[static_cast<std::size_t>(frame.sameVerticesAs - 1)].at("POSITION");
        } else {
            const TAffineVector* frameVertices = frame.vertices->List();
            for (std::size_t v = 0; v < vertices.size(); ++v)
                moved[v] = Subtract(frameVertices[vertices[v].vertex], positions[v]);
            target["POSITION"] = document_.AddVec3(moved, true);
        }
        if (frame.sameNormalsAs > 0) {
            target["NORMAL"] = primitive.targets[static_cast<std::size_t>(frame.sameNormalsAs - 1)].at("NORMAL");
        } else {
            // Without usable normals the displacements are zero: the face normals of the first
            // frame stay in force while the vertices move.
            const TAffineVector* frameNormals = frame.normals->List();
            for (std::size_t v = 0; v < vertices.size(); ++v) {
                // A normal without direction in this frame keeps the first frame's.
                turned[v] =
                    hasNormals
                        ? Subtract(UnitNormalOr(frameNormals[vertices[v].normal], normals[v], report_.StandInNormals),
                                   normals[v])
                        : TAffineVector{0, 0, 0};
            }
            // Targets are displacements in glTF, so a viewer adds these to the base normals, each
            // scaled by its weight.
            target["NORMAL"] = document_.AddVec3(turned, true, GltfDocument::Bounds::Without);
        }
        primitive.targets.push_back(std::move(target));
    }
    return primitive;
}

// Gathers the object's frames, makes one primitive per face group and adds mesh and node to the
// document. The node joins morphNodes_ only when there is more than one frame.
int ModelBuilder::AddMeshObject(const TMeshObject& object, bool reverseWinding, int index) {
    std::vector<FrameData> frames;
    const auto* morphable = dynamic_cast<const TMorphableMeshObject*>(&object);
    // With morph targets, the first of them is the base frame and the object's own vertices are
    // not drawn. They serve only for the count that the indices are checked against.
    if (morphable && morphable->MorphTargets().Count() > 0) {
        for (const auto& target : morphable->MorphTargets()) {
            // The corners' indices are checked against the object's lists and then used on each
            // target's lists, so the lengths must agree. FindSameFrames relies on this as well.
            if (target->Vertices().Count() != object.Vertices().Count() ||
                (target->Normals().Count() != object.Normals().Count()))
                throw Exception("Mesh object \"" + object.Name() + "\": morph target \"" + target->Name() +
                                "\" holds " + std::to_string(target->Vertices().Count()) + " vertices and " +
                                std::to_string(target->Normals().Count()) + " normals, the mesh " +
                                std::to_string(object.Vertices().Count()) + " and " +
                                std::to_string(object.Normals().Count()));
            frames.push_back({&target->Vertices(), &target->Normals()});
        }
        FindSameFrames(
            frames, [](const FrameData& frame) -> const TAffineVectorList& { return *frame.vertices; },
            &FrameData::sameVerticesAs);
        FindSameFrames(
            frames, [](const FrameData& frame) -> const TAffineVectorList& { return *frame.normals; },
            &FrameData::sameNormalsAs);
    } else {
        frames.push_back({&object.Vertices(), &object.Normals()});
    }

    tinygltf::Mesh mesh;
    // An object without a name is called after its number, such as Mesh3.
    mesh.name = object.Name().empty() ? "Mesh" + std::to_string(index) : object.Name();
    const auto addGroup = [&](GroupTriangles triangles, const std::string& materialName) {
        // Returning here also keeps the material of an empty group out of the document.
        if (triangles.corners.empty()) return;
        tinygltf::Primitive primitive = MakePrimitive(object, frames, std::move(triangles), reverseWinding);
        primitive.material = MaterialFor(materialName);
        mesh.primitives.push_back(std::move(primitive));
    };
    if (object.Mode() == mmFaceGroups) {
        for (const auto& group : object.FaceGroups()) {
            // Groups of other types hold no vertex indices that could be expanded, and are passed
            // over.
            const auto* indexed = dynamic_cast<const TFGVertexIndexList*>(group.get());
            if (indexed) addGroup(CollectTriangles(object, *indexed), group->MaterialName());
        }
    } else {
        // The empty name leads MaterialFor to the skin material.
        addGroup(CollectPlainTriangles(object), std::string());
    }
    // glTF does not allow a mesh without primitives, so nothing is added and the caller leaves the
    // object out.
    if (mesh.primitives.empty()) return -1;

    const bool morphs = frames.size() > 1;
    if (morphs) {
        const int targets = static_cast<int>(frames.size()) - 1;
        // All weights at zero show the base, which is the first frame.
        mesh.weights.assign(static_cast<std::size_t>(targets), 0.0);
        tinygltf::Value::Array names;
        // Begins at 1, as the first frame is no target of the glTF mesh. morphable is not null
        // here: more than one frame comes only from morph targets.
        for (int t = 1; t <= targets; ++t) names.emplace_back(morphable->MorphTargets()[t].Name());
        tinygltf::Value::Object extras;
        extras["targetNames"] = tinygltf::Value(names);
        mesh.extras = tinygltf::Value(extras);
        frameCount_ = std::max(frameCount_, static_cast<int>(frames.size()));
    }
    tinygltf::Model& model = document_.Model();
    model.meshes.push_back(std::move(mesh));
    tinygltf::Node node;
    node.name = model.meshes.back().name;
    node.mesh = static_cast<int>(model.meshes.size()) - 1;
    model.nodes.push_back(std::move(node));
    const int nodeIndex = static_cast<int>(model.nodes.size()) - 1;
    if (morphs) morphNodes_.emplace_back(nodeIndex, static_cast<int>(frames.size()));
    return nodeIndex;
}

// One animation per named frame range: the weights step through the range's
// frames, one interval apart, and back to its first frame (the actor loops
// its animations, blending the last frame into the first), linear between.
void AddAnimations(GltfDocument& document, const TActorAnimations& animations, const std::vector<int>& morphNodes,
                   int frameCount, int intervalMs, GltfExportReport& report) {
    tinygltf::Model& model = document.Model();
    const int targets = frameCount - 1;
    const double seconds = intervalMs / 1000.0;
    for (int a = 0; a < animations.Count(); ++a) {
        const TActorAnimation& animation = animations.Items(a);
        const int start = animation.StartFrame(), end = animation.EndFrame();
        // A range of a single frame is allowed. Other ranges must lie within the frames, as each
        // frame number is turned into a weight's position below.
        if (start < 0 || end < start || end >= frameCount) {
            report.Notes.push_back("Animation " + QuotedExcerpt(animation.Name()) + " (frames " +
                                   std::to_string(start) + " to " + std::to_string(end) + ") left out: the model " +
                                   (end < start ? "cannot play a range that ends before it starts"
                                                : "has frames 0 to " + std::to_string(frameCount - 1) + " only"));
            continue;
        }
        std::vector<int> frames;
        for (int f = start; f <= end; ++f) frames.push_back(f);
        // Frames 4 to 6 become the keys 4, 5, 6, 4; at 100 ms they lie at 0, 0.1, 0.2 and 0.3
        // seconds. A single frame needs no way back and keeps one key.
        if (end > start) frames.push_back(start);
        // A key's weights are all 0 but its frame's target's 1 (the first
        // frame is the base, no target): stored as those ones alone.
        std::vector<float> times, ones;
        std::vector<uint32_t> onAt;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // Multiplied anew for each key, so that rounding errors do not add up along a long
            // animation.
            times.push_back(static_cast<float>(static_cast<double>(k) * seconds));
            if (frames[k] == 0) continue;
            // The weights lie key after key, targets values for each. With 9 targets, key 2
            // showing frame 6 sets position 2 * 9 + 5 = 23. The positions rise with k, as glTF
            // requires of sparse indices.
            onAt.push_back(
                static_cast<uint32_t>(k * static_cast<std::size_t>(targets) + static_cast<std::size_t>(frames[k] - 1)));
            ones.push_back(1);
        }
        tinygltf::AnimationSampler sampler;
        sampler.input = document.AddScalars(times);
        // The full length is given as well: the viewer takes the positions not listed as zero.
        sampler.output = document.AddSparseScalars(frames.size() * static_cast<std::size_t>(targets), onAt, ones);
        sampler.interpolation = "LINEAR";
        tinygltf::Animation made;
        made.name = animation.Name();
        made.samplers.push_back(sampler);
        // All nodes are driven by the one sampler, so objects of the same model stay in step.
        for (const int node : morphNodes) {
            tinygltf::AnimationChannel channel;
            channel.sampler = 0;
            channel.target_node = node;
            channel.target_path = "weights";
            made.channels.push_back(channel);
        }
        model.animations.push_back(std::move(made));
    }
}

// "1 mesh", "2 meshes".
std::string count(std::size_t n, const std::string& one, const std::string& more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

}  // namespace

// Only puts the message together; the file itself is written elsewhere. The container named in it
// is derived from the path's extension by the same function that reports it for any path.
std::string GltfWrittenText(const std::filesystem::path& path, const GltfDocument& document,
                            const GltfExportReport& report) {
    const tinygltf::Model& model = document.Model();
    std::string text = "wrote \"" + path.string() + "\" (glTF " +
                       (ContainerForPath(path) == GltfContainer::Binary ? "binary" : "JSON") +
                       "): " + count(model.meshes.size(), "mesh", "meshes") + ", " +
                       count(model.animations.size(), "animation", "animations") + ", " +
                       count(static_cast<std::size_t>(report.PicturesEmbedded), "picture", "pictures") + " embedded";
    // Mentioned only when there were some.
    if (report.StandInNormals > 0)
        text += "; " + count(static_cast<std::size_t>(report.StandInNormals), "normal", "normals") +
                " without direction written as up";
    return text;
}

GltfExportReport AddModel(GltfDocument& document, const TGLBaseMesh& mesh, TGLMaterialLibrary* library,
                          const TActorAnimations* animations, const ModelGltfOptions& options) {
    ModelBuilder builder(document, library, options);
    // Inverted normals mean that the triangles face the other way, so their winding is turned for
    // the whole mesh.
    const bool reverseWinding = mesh.NormalsOrientation() == mnoInvert;
    std::vector<int> children;
    int index = 0;
    for (const auto& object : mesh.MeshObjects()) {
        // Hidden objects do not use up a number, whereas a visible one with nothing to draw does.
        if (!object->Visible()) continue;
        const int node = builder.AddMeshObject(*object, reverseWinding, index++);
        if (node >= 0) children.push_back(node);
    }
    tinygltf::Model& model = document.Model();
    tinygltf::Node root;
    root.name = options.Name.empty() ? "Model" : options.Name;
    // The model's axes become glTF's: up (z) becomes y, the front where a
    // character faces (x) becomes z, and y becomes x; -120 degrees about (1, 1, 1).
    root.rotation = {-0.5, -0.5, -0.5, 0.5};
    // The children are in the node list already. Hanging them all under the root lets one rotation
    // turn the whole model, so vertices, normals and morph displacements are written in the
    // model's own axes.
    root.children = children;
    model.nodes.push_back(std::move(root));
    tinygltf::Scene scene;
    // The root has been moved into the model, so its name is read back from there.
    scene.name = model.nodes.back().name;
    scene.nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
    model.scenes.push_back(std::move(scene));
    model.defaultScene = 0;

    const TSkeleton& skeleton = mesh.Skeleton();
    if (!skeleton.Skins().empty() || !skeleton.Animations().empty()) {
        // Skins and the animations of nodes are not written yet: say what the file loses.
        std::size_t joints = 0;
        // A joint used by two skins is counted twice.
        for (const TSkin& skin : skeleton.Skins()) joints += skin.Joints.size();
        builder.Report().Notes.push_back(
            "The skins and node animations left out (" + count(skeleton.Skins().size(), "skin", "skins") + " of " +
            count(joints, "joint", "joints") + ", " + count(skeleton.Animations().size(), "animation", "animations") +
            "): the meshes are written as they stand, in the pose they were loaded in");
    } else if (animations && !builder.MorphNodes().empty()) {
        // The builder's report is passed by reference, so notes about animations left out end up
        // in what is returned below.
        AddAnimations(document, *animations, builder.MorphNodes(), builder.FrameCount(), options.IntervalMs,
                      builder.Report());
    } else if (animations && animations->Count() > 0) {
        builder.Report().Notes.push_back("The " + std::to_string(animations->Count()) +
                                         " animations left out: the model has no frames to play them with");
    }
    return builder.Report();
}
