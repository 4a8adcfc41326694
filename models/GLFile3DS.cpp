/*
 * Turns the meshes of a parsed 3DS file into mesh objects with split vertices, normals and face
 * groups. LoadFromStream has TFile3DS parse the stream, then takes the meshes in turn: CheckMesh
 * rejects bad indices, MeshBuilder works on copies of the arrays, and the results are copied into
 * a new TMeshObject. The order matters because the builder indexes its arrays without checks of
 * its own. The builder rewrites face corners as it splits vertices, so the face groups are filled
 * from its corners and not from the file's faces. Materials and their pictures are looked up while
 * those groups are made.
 */
#include "models/GLFile3DS.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "models/File3DS.h"
#include "scene/DataFile.h"
#include "scene/Picture.h"

namespace {

// Indices and counts the builder relies on, checked before anything is built.
void CheckMesh(const TMesh3DS& mesh) {
    const std::size_t vertexCount = mesh.vertexArray.size();
    const std::size_t faceCount = mesh.faceArray.size();
    for (const TFace3DS& face : mesh.faceArray)
        if (face.v1 >= vertexCount || face.v2 >= vertexCount || face.v3 >= vertexCount) RaiseInvalidChunk3DS();
    // An empty mapping array means the mesh has none. A longer one passes, since MeshBuilder reads
    // just the first vertexCount entries; a shorter one would be read past its end.
    if (!mesh.textArray.empty() && mesh.textArray.size() < vertexCount) RaiseInvalidChunk3DS();
    // BuildSmoothed reads one mask per face, so a smoothing array that is present must cover the
    // faces. An empty one selects BuildFlat instead.
    if (!mesh.smoothArray.empty() && mesh.smoothArray.size() < faceCount) RaiseInvalidChunk3DS();
    // The numbers in a material group are face indices, later used directly on the builder's
    // corners.
    for (const TObjMat3DS& group : mesh.matArray)
        for (std::uint16_t face : group.faces)
            if (face >= faceCount) RaiseInvalidChunk3DS();
}

// A mask of 8 gives 3. A mask of 0 would give 32, one past the end of a slot row, so the caller
// tests for 0 first.
int LowestBit(std::uint32_t mask) { return std::countr_zero(mask); }

// A name with leading and trailing blanks and control characters removed.
std::string Trimmed(const std::string& text) {
    // The cast to unsigned keeps bytes from 128 up: as negative chars they would compare as blanks
    // and be cut off. Text made of blanks alone ends with first equal to last and gives an empty
    // string.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// The vertex data of one mesh while its vertices are split.
class MeshBuilder {
public:
    // Starts from copies of the file's arrays, one entry per file vertex, which Split then extends
    // together. The mesh is held by reference and must outlive the builder.
    MeshBuilder(const TMesh3DS& mesh, bool mirror) : mesh_(mesh), mirror_(mirror) {
        vertices = mesh.vertexArray;
        normals.assign(vertices.size(), TAffineVector{});
        if (!mesh.textArray.empty()) {
            texCoords.reserve(vertices.size());
            for (std::size_t k = 0; k < vertices.size(); ++k)
                texCoords.push_back({mesh.textArray[k].u, mesh.textArray[k].v, 0});
        }
        corners.reserve(mesh.faceArray.size());
        for (const TFace3DS& face : mesh.faceArray) corners.push_back({face.v1, face.v2, face.v3});
        used_.assign(vertices.size(), 0);
    }

    // The build passes leave face normals, or sums of them, at their raw length; scaling them to
    // unit length has to wait until the last face has been added.
    void Build() {
        if (mesh_.smoothArray.empty()) BuildFlat();
        else BuildSmoothed();
        for (TAffineVector& n : normals) n = VectorNormalize(n);
    }

    std::vector<TAffineVector> vertices, normals, texCoords;
    std::vector<std::array<int, 3>> corners;  // per face, redirected to split vertices

private:
    // The cross product is not normalized, so its length is twice the triangle's area and larger
    // faces weigh more when BuildSmoothed adds normals up. Mirroring negates the normal but leaves
    // the corner order alone.
    TAffineVector FaceNormal(const std::array<int, 3>& face) const {
        const TAffineVector& a = vertices[face[0]];
        const TAffineVector n = VectorCrossProduct(vertices[face[1]] - a, vertices[face[2]] - a);
        return mirror_ ? -n : n;
    }

    // Appends a copy of vertex v and returns its index. The parallel arrays must grow together, or
    // the new index would be out of range in one of them. The normal starts at zero and the caller
    // sets it. May reallocate the arrays, so references into them do not survive the call.
    int Split(int v) {
        if (vertices.size() >= static_cast<std::size_t>(TGL3DSVectorFile::kMaxVertices)) RaiseInvalidChunk3DS();
        const int w = static_cast<int>(vertices.size());
        vertices.push_back(vertices[v]);
        normals.push_back(TAffineVector{});
        if (!texCoords.empty()) texCoords.push_back(texCoords[v]);
        used_.push_back(0);
        // BuildFlat leaves slots_ empty, and then no row is added.
        if (!slots_.empty()) slots_.push_back(EmptyRow());
        return w;
    }

    static std::array<int, 32> EmptyRow() {
        std::array<int, 32> row;
        row.fill(-1);
        return row;
    }

    // The first face to reach a vertex keeps it and later faces get copies, so no normal is
    // shared. Two triangles (0,1,2) and (0,2,3) on 4 vertices end as (0,1,2) and (4,5,3) with 6
    // vertices.
    void BuildFlat() {
        for (std::array<int, 3>& face : corners) {
            const TAffineVector n = FaceNormal(face);
            for (int& v : face) {
                if (!used_[v]) {
                    normals[v] = n;
                    used_[v] = 1;
                } else {
                    v = Split(v);
                    normals[v] = n;
                }
            }
        }
    }

    // Faces share a corner's normal when the lowest set bits of their masks are equal; higher bits
    // are not looked at. For masks 1, 2 and 1 at one vertex v, the first face takes v, the second
    // gets a copy recorded in slot 1, and the third finds v in slot 0 and adds its normal there.
    void BuildSmoothed() {
        slots_.assign(vertices.size(), EmptyRow());
        for (std::size_t f = 0; f < corners.size(); ++f) {
            std::array<int, 3>& face = corners[f];
            const TAffineVector n = FaceNormal(face);
            const std::uint32_t mask = mesh_.smoothArray[f];
            const int bit = mask ? LowestBit(mask) : 0;
            for (int& v : face) {
                if (!used_[v]) {
                    normals[v] = n;
                    slots_[v] = EmptyRow();
                    if (mask) slots_[v][bit] = v;
                    used_[v] = 1;
                } else if (!mask) {
                    // A face with mask 0 smooths with nothing, so its copy is not entered in any
                    // slot and no later face can find it.
                    v = Split(v);
                    normals[v] = n;
                    used_[v] = 1;
                } else if (const int u = slots_[v][bit]; u >= 0) {
                    normals[u] += n;
                    v = u;
                } else {
                    const int w = Split(v);
                    normals[w] = n;
                    // Recorded in the row of the original vertex, because later faces still name
                    // the original index and look there for the copy.
                    slots_[v][bit] = w;
                    slots_[w][bit] = w;
                    used_[w] = 1;
                    v = w;
                }
            }
        }
    }

    const TMesh3DS& mesh_;
    bool mirror_;
    std::vector<std::uint8_t> used_;
    std::vector<std::array<int, 32>> slots_;  // per vertex and smoothing bit: its vertex, or -1
};

// SetCount comes first because the copy writes straight into the list's storage.
template <typename List>
void CopyInto(List& list, const std::vector<TAffineVector>& items) {
    list.SetCount(static_cast<int>(items.size()));
    std::copy(items.begin(), items.end(), list.List());
}

}  // namespace

const TVectorFileClass& TGL3DSVectorFile::StaticClass() {
    static const TVectorFileClass fileClass{
        "TGL3DSVectorFile", dfcRead,
        [](TGLBaseMesh* owner) -> std::unique_ptr<TVectorFile> { return std::make_unique<TGL3DSVectorFile>(owner); }};
    return fileClass;
}

void TGL3DSVectorFile::LoadFromStream(std::istream& stream) {
    TFile3DS file;
    file.LoadFromStream(stream);
    // Any orientation other than the default flips the normals computed from the faces.
    const bool mirror = NormalsOrientation() != mnoDefault;
    TMeshObjectList& meshObjects = Owner().MeshObjects();
    const int meshCount = file.Objects().MeshCount();
    for (int i = 0; i < meshCount; ++i) {
        const TMesh3DS& mesh = *file.Objects().Mesh(i);
        // Hidden meshes and those with fewer than 3 vertices are passed over before CheckMesh, so
        // bad indices in them do not fail the load.
        if (mesh.isHidden || mesh.vertexArray.size() < 3) continue;
        CheckMesh(mesh);

        MeshBuilder builder(mesh, mirror);
        builder.Build();

        auto object = std::make_unique<TMeshObject>(&meshObjects);
        object->SetName(mesh.name);
        object->SetMode(mmFaceGroups);
        CopyInto(object->Vertices(), builder.vertices);
        CopyInto(object->Normals(), builder.normals);
        if (!builder.texCoords.empty()) CopyInto(object->TexCoords(), builder.texCoords);

        // Reads the redirected corners, so builder.Build() must have run. Face numbers were
        // range-checked by CheckMesh.
        auto addFace = [&builder](TFGVertexIndexList& group, std::size_t face) {
            const std::array<int, 3>& c = builder.corners[face];
            group.VertexIndices().Add(c[0], c[1], c[2]);
        };
        if (!mesh.matArray.empty()) {
            for (const TObjMat3DS& material : mesh.matArray) {
                auto& group = object->FaceGroups().Add<TFGVertexIndexList>();
                group.SetMode(fgTriangles);
                group.SetMaterialName(LibraryMaterialFor(file, material.name));
                group.VertexIndices().SetCapacity(static_cast<int>(material.faces.size() * 3));
                for (std::uint16_t face : material.faces) addFace(group, face);
            }
        } else {
            // Without material groups, all faces go into a single group that is given no material
            // name.
            auto& group = object->FaceGroups().Add<TFGVertexIndexList>();
            group.SetMode(fgTriangles);
            group.VertexIndices().SetCapacity(static_cast<int>(builder.corners.size() * 3));
            for (std::size_t face = 0; face < builder.corners.size(); ++face) addFace(group, face);
        }
        meshObjects.Add(std::move(object));
    }
}

std::string TGL3DSVectorFile::TexturePicture(const std::string& textureName) const {
    // Names often carry the folder of the machine the model was made on, with either kind of slash.
    const std::string trimmed = Trimmed(textureName);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name. The name C:\maps\wood.bmp gives wood.bmp.
    const std::string fileName = trimmed.substr(trimmed.find_last_of("/\\") + 1);
    const std::filesystem::path model(ResourceName());
    const std::filesystem::path folder = model.has_parent_path() ? model.parent_path() : std::filesystem::path(".");
    if (const auto beside = FindFileIgnoringCase(folder, fileName)) return beside->string();
    std::string located;
    // A failed search leaves located empty, so it ends in the ETextureError below, the type
    // LibraryMaterialFor can tolerate.
    try {
        located = LocateDataFile(textureName);
    } catch (const EDataFileNotFound&) {
    }
    std::error_code error;
    if (located.empty() || !std::filesystem::exists(located, error))
        throw ETextureError("Cannot load picture " + QuotedExcerpt(textureName) + ": there is no such file beside \"" +
                            ResourceName() + "\" (letter case ignored) nor as named");
    return located;
}

std::string TGL3DSVectorFile::LibraryMaterialFor(TFile3DS& file, const std::string& name) {
    // Looked up before the library is considered, so an undefined material fails the load even
    // when the mesh has no library.
    const TMaterial3DS* material = file.Materials().MaterialByName(name);
    if (!material)
        throw E3DSError("a face material group names the material " + QuotedExcerpt(name) +
                        ", which the file does not define");
    TGLMaterialLibrary* library = Owner().MaterialLibrary();
    if (!library) return std::string();
    // A library material of this name is kept as it is, whether it was there before the load or
    // came from an earlier group.
    if (library->LibMaterialByName(name)) return name;

    TGLLibMaterial* libMaterial = library->Add(name);
    TGLFaceProperties& front = libMaterial->Material().FrontProperties();
    const auto& a = material->ambient;
    const auto& d = material->diffuse;
    const auto& s = material->specular;
    front.SetAmbient(ColorMake(a.r, a.g, a.b, 1));
    front.SetDiffuse(ColorMake(d.r, d.g, d.b, 1));
    // A shininess of 0.25 scales the specular colour, alpha included, by 0.75.
    const float keep = 1 - material->shininess;
    front.SetSpecular(ColorMake(s.r * keep, s.g * keep, s.b * keep, 1 * keep));
    // Out-of-range strengths in a file would make an invalid shininess: kept within 0 .. 128.
    const float shininess = std::nearbyint((1 - material->shinStrength) * 128);
    // A strength of 0.25 gives 96; a strength of -0.5 would give 192 and is held at 128.
    front.SetShininess(static_cast<int>(std::clamp(shininess, 0.0f, 128.0f)));

    const std::string& textureName = material->texture.map.name;
    if (!Trimmed(textureName).empty()) {
        TGLTexture& texture = libMaterial->Material().Texture();
        try {
            texture.Image().LoadFromFile(TexturePicture(textureName));
            // Enabled after the picture has loaded, so a tolerated failure leaves the material
            // with its colours and an untouched texture setting.
            texture.SetEnabled(true);
            texture.SetTextureMode(tmModulate);
        } catch (const ETextureError& error) {
            if (!Owner().TolerateMissingTextures()) throw;
            if (Owner().OnMissingTexture) Owner().OnMissingTexture(&Owner(), textureName, name, error.what());
        }
    }
    return name;
}
