/*
 * Turns a parsed tree of 3DS chunks into mesh and material records on request. A count or lookup
 * first refreshes the database's list of named objects or material entries if it is marked dirty,
 * then picks a chunk from it by index. ReadMesh3DS and ReadMaterial3DS walk that chunk's children
 * and fill a record, loading each chunk's data just long enough to take the value out. TObjectList
 * and TMaterialList keep the finished records, and the chunk pointers they work from belong to the
 * file's tree, so both lists must be cleared when that tree is replaced.
 */
#include "models/Utils3DS.h"

#include <algorithm>
#include <cctype>

#include "models/Const3DS.h"
#include "models/File3DS.h"

namespace {

using namespace Tag3DS;

// Throws a plain Exception, not E3DSError, so a handler for malformed content alone does not catch
// it. Index 7 gives "List index out of bounds (7)".
[[noreturn]] void RaiseListIndex(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

// Both list updates pass through here first, so code that runs after them can use the top chunk
// without testing it for null.
TChunkDatabase3DS& CreatedDatabase(TFile3DS& file) {
    if (!file.TopChunk()) throw E3DSError(Messages3DS::kDatabaseNotCreated);
    return file.Database();
}

// The named objects: the first 0x4000 below the mesh data and its 0x4000 siblings.
void UpdateNamedObjectList(TFile3DS& file) {
    TChunkDatabase3DS& db = CreatedDatabase(file);
    if (!db.objListDirty) return;
    db.objList.clear();
    TChunkNode3DS* meshData = TFile3DS::FindChunk(db.topChunk, MDATA);
    if (meshData) {
        for (TChunkNode3DS* object = TFile3DS::FindChunk(meshData, NAMED_OBJECT); object;
             object = TFile3DS::FindSibling(object->sibling, NAMED_OBJECT)) {
            // The name lives in the chunk's data, so it is copied into the list between loading
            // and freeing. The list keeps the chunk pointer, through which the rest of the object
            // is read later.
            file.ReadChunkData(object);
            const std::string* name = object->DataAs<std::string>();
            db.objList.push_back({name ? *name : std::string(), object});
            file.FreeChunkData(object);
        }
    }
    // Cleared last: if a read above throws, the list stays dirty and the next call starts again
    // from an empty one instead of using a partial list.
    db.objListDirty = false;
}

// The materials: the first 0xAFFF below the mesh data (or the library) and its 0xAFFF siblings.
void UpdateMaterialList(TFile3DS& file) {
    TChunkDatabase3DS& db = CreatedDatabase(file);
    if (!db.matListDirty) return;
    db.matList.clear();
    TChunkNode3DS* parent = TFile3DS::FindChunk(db.topChunk, MDATA);
    // The library root is tried only when there is no mesh data chunk, so a file that has both
    // takes its materials from the mesh data.
    if (!parent) parent = TFile3DS::FindChunk(db.topChunk, MLIBMAGIC);
    if (parent) {
        for (TChunkNode3DS* entry = TFile3DS::FindChunk(parent, MAT_ENTRY); entry;
             entry = TFile3DS::FindSibling(entry->sibling, MAT_ENTRY)) {
            std::string name;
            if (TChunkNode3DS* nameChunk = TFile3DS::FindChunk(entry, MAT_NAME)) {
                file.ReadChunkData(nameChunk);
                if (const std::string* value = nameChunk->DataAs<std::string>()) name = *value;
                file.FreeChunkData(nameChunk);
            }
            // An entry without a name chunk is still added, with an empty name, so that list
            // indices keep following the order of the entries in the tree.
            db.matList.push_back({name, entry});
        }
    }
    db.matListDirty = false;
}

// Loads a chunk, moves its value out and frees the chunk's data again. T has to be the type the
// decoder stores for that tag; if the chunk holds another type or nothing, the caller gets
// fallback. The move leaves the chunk's own copy emptied, which is why the data is freed straight
// after and read anew next time.
template <typename T>
T TakeData(TFile3DS& file, TChunkNode3DS* chunk, T fallback = T{}) {
    file.ReadChunkData(chunk);
    T value = fallback;
    if (T* data = chunk->DataAs<T>()) value = std::move(*data);
    file.FreeChunkData(chunk);
    return value;
}

// Looks one level down only, so a matching tag deeper in the tree does not count. It suits flag
// chunks, whose mere presence is the value.
bool HasDirectChild(TChunkNode3DS* chunk, std::uint16_t tag) {
    return TFile3DS::FindSibling(chunk->children, tag) != nullptr;
}

// Bytes are scaled to the range 0 to 1, so 51 becomes 0.2 and 255 becomes 1, while a float colour
// is taken as stored. Without a colour chunk the result is black.
TColorF3DS ReadColor(TFile3DS& file, TChunkNode3DS* chunk) {
    // Later kinds win: a linear 24-bit colour over a float one over a 24-bit one.
    TColorF3DS color;
    auto fromBytes = [](const TColor243DS& c) { return TColorF3DS{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; };
    if (TChunkNode3DS* c24 = TFile3DS::FindChunk(chunk, COLOR_24)) color = fromBytes(TakeData<TColor243DS>(file, c24));
    if (TChunkNode3DS* cf = TFile3DS::FindChunk(chunk, COLOR_F)) color = TakeData<TColorF3DS>(file, cf);
    if (TChunkNode3DS* lin = TFile3DS::FindChunk(chunk, LIN_COLOR_24))
        color = fromBytes(TakeData<TColor243DS>(file, lin));
    return color;
}

// A whole percentage is divided by 100, so 50 gives 0.5; a float one is taken as a fraction
// already. The whole number wins if both are there, and neither gives 0.
float ReadPercentage(TFile3DS& file, TChunkNode3DS* chunk) {
    if (TChunkNode3DS* whole = TFile3DS::FindChunk(chunk, INT_PERCENTAGE))
        return TakeData<std::int16_t>(file, whole) / 100.0f;
    if (TChunkNode3DS* fraction = TFile3DS::FindChunk(chunk, FLOAT_PERCENTAGE)) return TakeData<float>(file, fraction);
    return 0;
}

TColorF3DS TintColor(TFile3DS& file, TChunkNode3DS* chunk) {
    const TColor243DS c = TakeData<TColor243DS>(file, chunk);
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

// Fills one map from the direct children of its chunk. Fields without a chunk keep the defaults of
// TBitmap3DS, a repeated chunk overwrites the earlier value, and unknown tags are passed over,
// whereas ReadMaterial3DS rejects them.
void ReadMap(TFile3DS& file, TChunkNode3DS* mapChunk, TBitmap3DS& map) {
    for (TChunkNode3DS* child = mapChunk->children; child; child = child->sibling) {
        switch (child->tag) {
            case INT_PERCENTAGE: map.percent = TakeData<std::int16_t>(file, child) / 100.0f; break;
            case FLOAT_PERCENTAGE: map.percent = TakeData<float>(file, child); break;
            case MAT_MAPNAME: map.name = TakeData<std::string>(file, child); break;
            case MAT_MAP_TILING: {
                const std::uint16_t flags = TakeData<std::uint16_t>(file, child);
                const auto bit = [flags](int n) { return (flags >> n & 1) != 0; };
                // Bit 4 matters only together with bit 0: flags 0x0011 give 1, 0x0001 gives 2, and
                // 0x0010 alone gives 0.
                map.tiling = (bit(0) && bit(4)) ? 1 : bit(0) ? 2 : 0;
                map.ignoreAlpha = bit(8);
                map.filter = bit(5);
                map.mirror = bit(1);
                map.negative = bit(3);
                // The order of the tests decides between overlapping bits. 0x00C0 gives 3, 0x0080
                // gives 2 and 0x0040 gives 1; 0x0240 gives 4, because bit 9 is tested before bit 6
                // alone.
                if (bit(7) && bit(6)) map.source = 3;
                else if (bit(7)) map.source = 2;
                else if (bit(9)) map.source = 4;
                else map.source = bit(6) ? 1 : 0;
                break;
            }
            case MAT_MAP_TEXBLUR: map.blur = TakeData<float>(file, child); break;
            case MAT_MAP_USCALE: map.uScale = TakeData<float>(file, child); break;
            case MAT_MAP_VSCALE: map.vScale = TakeData<float>(file, child); break;
            case MAT_MAP_UOFFSET: map.uOffset = TakeData<float>(file, child); break;
            case MAT_MAP_VOFFSET: map.vOffset = TakeData<float>(file, child); break;
            case MAT_MAP_ANG: map.rotation = TakeData<float>(file, child); break;
            case MAT_MAP_COL1: map.tint1 = TintColor(file, child); break;
            case MAT_MAP_COL2: map.tint2 = TintColor(file, child); break;
            case MAT_MAP_RCOL: map.redTint = TintColor(file, child); break;
            case MAT_MAP_GCOL: map.greenTint = TintColor(file, child); break;
            case MAT_MAP_BCOL: map.blueTint = TintColor(file, child); break;
            default: break;
        }
    }
}

}  // namespace

TMesh3DS ReadMesh3DS(TFile3DS& file, TChunkNode3DS* namedObject) {
    TChunkNode3DS* meshChunk = TFile3DS::FindChunk(namedObject, N_TRI_OBJECT);
    // FindChunk also finds a mesh deeper down, but only one directly below the object is accepted.
    // FindMeshObjects does not make this test, so an object it counts can still be refused here.
    if (!meshChunk || meshChunk->parent != namedObject) throw E3DSError(Messages3DS::kNameTypeMismatch);
    TMesh3DS mesh;
    file.ReadChunkData(namedObject);
    if (const std::string* name = namedObject->DataAs<std::string>()) mesh.name = *name;
    file.FreeChunkData(namedObject);

    // Children are handled in file order, and for a repeated tag the later chunk replaces the
    // earlier value. Unknown tags are ignored.
    for (TChunkNode3DS* child = meshChunk->children; child; child = child->sibling) {
        switch (child->tag) {
            case POINT_ARRAY: mesh.vertexArray = TakeData<std::vector<TAffineVector>>(file, child); break;
            case POINT_FLAG_ARRAY: mesh.vertexFlagArray = TakeData<std::vector<std::uint16_t>>(file, child); break;
            case FACE_ARRAY: {
                mesh.faceArray = TakeData<std::vector<TFace3DS>>(file, child);
                // Material groups, smoothing masks and the box map are stored as children of the
                // face chunk, so without children there is nothing more to read.
                if (!child->children) break;
                // The groups are appended one by one, so those of an earlier face chunk have to go
                // first; their indices refer to the faces just replaced.
                mesh.matArray.clear();
                for (TChunkNode3DS* group = TFile3DS::FindChunk(child, MSH_MAT_GROUP); group;
                     group = TFile3DS::FindSibling(group->sibling, MSH_MAT_GROUP))
                    mesh.matArray.push_back(TakeData<TObjMat3DS>(file, group));
                if (TChunkNode3DS* smooth = TFile3DS::FindSibling(child->children, SMOOTH_GROUP))
                    mesh.smoothArray = TakeData<std::vector<std::uint32_t>>(file, smooth);
                if (TChunkNode3DS* box = TFile3DS::FindSibling(child->children, MSH_BOXMAP)) {
                    mesh.boxMap = TakeData<TBoxMap3DS>(file, box);
                    mesh.useBoxMap = true;
                }
                break;
            }
            case TEX_VERTS: mesh.textArray = TakeData<std::vector<TTexVert3DS>>(file, child); break;
            case MESH_MATRIX: mesh.locMatrix = TakeData<TLocalAxes3DS>(file, child); break;
            case MESH_COLOR: mesh.meshColor = TakeData<std::uint8_t>(file, child); break;
            case MESH_TEXTURE_INFO:
                // Tells mapping parameters read from the file apart from the defaults that mapInfo
                // holds anyway.
                mesh.useMapInfo = true;
                mesh.mapInfo = TakeData<TMapParams3DS>(file, child);
                break;
            case PROC_NAME: mesh.procName = TakeData<std::string>(file, child); break;
            case PROC_DATA: mesh.procData = TakeData<TRawData3DS>(file, child); break;
            default: break;
        }
    }

    // These flags hang on the named object, not on the mesh chunk walked above, so they need their
    // own lookups. The same goes for useProc, although procName and procData come from the mesh
    // chunk.
    mesh.isHidden = HasDirectChild(namedObject, OBJ_HIDDEN);
    mesh.isVisLofter = HasDirectChild(namedObject, OBJ_VIS_LOFTER);
    mesh.isNoCast = HasDirectChild(namedObject, OBJ_DOESNT_CAST);
    mesh.isMatte = HasDirectChild(namedObject, OBJ_MATTE);
    mesh.isFast = HasDirectChild(namedObject, OBJ_FAST);
    mesh.useProc = HasDirectChild(namedObject, OBJ_PROCEDURAL);
    mesh.isFrozen = HasDirectChild(namedObject, OBJ_FROZEN);
    mesh.isNoRcvShad = HasDirectChild(namedObject, OBJ_DONT_RCVSHADOW);
    return mesh;
}

// Fills a material from the direct children of its entry. It is strict: a null entry, another kind
// of chunk or a child tag not listed here raises the invalid-chunk error, and the material is not
// returned.
TMaterial3DS ReadMaterial3DS(TFile3DS& file, TChunkNode3DS* entry) {
    if (!entry || entry->tag != MAT_ENTRY) RaiseInvalidChunk3DS();
    TMaterial3DS material;
    for (TChunkNode3DS* child = entry->children; child; child = child->sibling) {
        const std::uint16_t tag = child->tag;
        // These tags are known but carry nothing the record keeps. They must be skipped before the
        // switch, whose default case would reject the whole material.
        if ((tag >= 0x8000 && tag <= 0x80FF) || tag == MAT_SHIN3PCT || tag == MAT_DECAL) continue;
        switch (tag) {
            case MAT_NAME: material.name = TakeData<std::string>(file, child); break;
            case MAT_AMBIENT: material.ambient = ReadColor(file, child); break;
            case MAT_DIFFUSE: material.diffuse = ReadColor(file, child); break;
            case MAT_SPECULAR: material.specular = ReadColor(file, child); break;
            case MAT_SHININESS: material.shininess = ReadPercentage(file, child); break;
            case MAT_SHIN2PCT: material.shinStrength = ReadPercentage(file, child); break;
            case MAT_TRANSPARENCY: material.transparency = ReadPercentage(file, child); break;
            case MAT_XPFALL: material.transFalloff = ReadPercentage(file, child); break;
            case MAT_REFBLUR: material.blur = ReadPercentage(file, child); break;
            case MAT_SELF_ILPCT: material.selfIllumPct = ReadPercentage(file, child); break;
            case MAT_SELF_ILLUM: material.useSelfIllum = true; break;
            case MAT_TWO_SIDE: material.twoSided = true; break;
            case MAT_ADDITIVE: material.additive = true; break;
            case MAT_FACEMAP: material.faceMap = true; break;
            case MAT_PHONGSOFT: material.soften = true; break;
            case MAT_WIREABS: material.wireAbs = true; break;
            case MAT_USE_XPFALL: material.useFall = true; break;
            case MAT_USE_REFBLUR: material.useBlur = true; break;
            // Shares the shading field with MAT_SHADING below, so whichever of the two chunks
            // comes later in the entry decides.
            case MAT_WIRE: material.shading = 0; break;
            // Works on the transparency read so far, turning 0.4 into -0.4, and so counts on the
            // transparency chunk coming before this one.
            case MAT_XPFALLIN: material.transparency = -material.transparency; break;
            // The fallback repeats the record's default, so a chunk that yields no float leaves 1
            // and not the 0 of an empty value. MAT_SHADING does the same with 3.
            case MAT_WIRESIZE: material.wireSize = TakeData<float>(file, child, 1.0f); break;
            case MAT_SHADING: material.shading = TakeData<std::int16_t>(file, child, 3); break;
            case MAT_TEXMAP: ReadMap(file, child, material.texture.map); break;
            case MAT_TEX2MAP: ReadMap(file, child, material.texture2.map); break;
            case MAT_SPECMAP: ReadMap(file, child, material.specMap.map); break;
            case MAT_OPACMAP: ReadMap(file, child, material.opacMap.map); break;
            case MAT_REFLMAP: ReadMap(file, child, material.reflectMap.map); break;
            case MAT_BUMPMAP:
                ReadMap(file, child, material.bumpMap.map);
                // ReadMap ignores this tag, so the bump amount is fetched separately. It runs
                // after ReadMap in order to replace a general percentage: 30 gives 0.3.
                if (TChunkNode3DS* percent = TFile3DS::FindChunk(child, MAT_BUMP_PERCENT))
                    material.bumpMap.map.percent = TakeData<std::int16_t>(file, percent) / 100.0f;
                break;
            case MAT_SHINMAP: ReadMap(file, child, material.shinMap.map); break;
            case MAT_SELFIMAP: ReadMap(file, child, material.selfIllumMap.map); break;
            case MAT_TEXMASK: ReadMap(file, child, material.texture.mask); break;
            case MAT_TEX2MASK: ReadMap(file, child, material.texture2.mask); break;
            case MAT_OPACMASK: ReadMap(file, child, material.opacMap.mask); break;
            case MAT_BUMPMASK: ReadMap(file, child, material.bumpMap.mask); break;
            case MAT_SHINMASK: ReadMap(file, child, material.shinMap.mask); break;
            case MAT_SPECMASK: ReadMap(file, child, material.specMap.mask); break;
            case MAT_SELFIMASK: ReadMap(file, child, material.selfIllumMap.mask); break;
            case MAT_REFLMASK: ReadMap(file, child, material.reflectMap.mask); break;
            case MAT_ACUBIC: {
                const TAutoReflection3DS value = TakeData<TAutoReflection3DS>(file, child);
                // The bits come from the record's size field. Bit 0 sets both flags below, while a
                // value of 8 sets firstFrame alone and 16 sets flat alone.
                const auto bit = [&value](int n) { return (value.size >> n & 1) != 0; };
                material.autoReflection.use = true;
                material.autoReflection.firstFrame = bit(0) || bit(3);
                material.autoReflection.flat = bit(0) || bit(4);
                material.autoReflection.size = value.frameStep;
                material.autoReflection.nthFrame = value.unused;
                break;
            }
            case 0xA320:
            case 0xA321:
            case 0xA322:
            case 0xA324:
            case 0xA325:
            case 0xA326:
            case 0xA328:
            case 0xA32A:
            case 0xA32C:
            case 0xA32E:
            case 0xA330:
            case 0xA332:
            case 0xA334:
            case 0xA336:
            // Kept undecoded with their tag, in file order and with repeats, so that a user of the
            // record can tell the blocks apart.
            case 0xA338: material.rawMapData.emplace_back(tag, TakeData<TRawData3DS>(file, child)); break;
            default: RaiseInvalidChunk3DS();
        }
    }
    return material;
}

// Narrows the named objects to those holding a mesh. The list update comes before the early
// return, so a file without a database raises its error on every call. The result is kept until
// Clear.
void TObjectList::FindMeshObjects() {
    UpdateNamedObjectList(owner_);
    if (meshObjectsFound_) return;
    meshObjects_.clear();
    for (const TNamedChunk3DS& object : owner_.Database().objList)
        if (TFile3DS::FindChunk(object.chunk, N_TRI_OBJECT)) meshObjects_.push_back(object.chunk);
    meshObjectsFound_ = true;
}

int TObjectList::MeshCount() {
    FindMeshObjects();
    return static_cast<int>(meshObjects_.size());
}

TMesh3DS* TObjectList::Mesh(int index) {
    const int count = MeshCount();
    // With no meshes at all, any index gives null, even a negative one; the range error is raised
    // only when there is something to index.
    if (count == 0) return nullptr;
    if (index < 0 || index >= count) RaiseListIndex(index);
    const std::uint16_t kind = owner_.TopChunk()->tag;
    if (kind != M3DMAGIC && kind != CMAGIC) throw E3DSError(Messages3DS::kWrongDatabase);
    // Resizing fills the new slots with null, which marks a mesh as not built yet. The records are
    // held by unique_ptr, so a pointer handed out earlier stays valid until Clear.
    meshes_.resize(static_cast<std::size_t>(count));
    if (!meshes_[index]) meshes_[index] = std::make_unique<TMesh3DS>(ReadMesh3DS(owner_, meshObjects_[index]));
    return meshes_[index].get();
}

int TMaterialList::Count() {
    UpdateMaterialList(owner_);
    return static_cast<int>(owner_.Database().matList.size());
}

TMaterial3DS* TMaterialList::Material(int index) {
    const int count = Count();
    if (count == 0) return nullptr;
    if (index < 0 || index >= count) RaiseListIndex(index);
    materials_.resize(static_cast<std::size_t>(count));
    // A record is stored only once it has been read completely. If ReadMaterial3DS throws, the
    // slot stays null and the next request tries again.
    if (!materials_[index]) {
        const auto& list = owner_.Database().matList;
        if (static_cast<std::size_t>(index) >= list.size()) throw E3DSError(Messages3DS::InvalidIndex(index));
        materials_[index] = std::make_unique<TMaterial3DS>(ReadMaterial3DS(owner_, list[index].chunk));
    }
    return materials_[index].get();
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
    const auto lower = [](std::string text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can have.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Count also brings matList up to date, so it has to run before the name index is built from
    // that list.
    const int count = Count();
    // An empty index means not built yet. "Gold" and "GOLD" share the key "gold", and emplace
    // leaves the first index in place.
    if (byName_.empty()) {
        const auto& list = owner_.Database().matList;
        for (int i = 0; i < count; ++i) byName_.emplace(lower(list[i].name), i);  // the first of a name wins
    }
    const auto found = byName_.find(lower(name));
    return found == byName_.end() ? nullptr : Material(found->second);
}
