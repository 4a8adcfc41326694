/*
 * Saves the owner's mesh objects to a compact binary stream and loads them back. Writer and Reader
 * are the two halves of one format: a signature and version, then the mesh objects, each with its
 * lists, its face groups and, for a morphable one, its morph targets. Nothing in the stream labels
 * a field, so SaveToStream and the Read functions must handle the same fields in the same order
 * and widths. Loading checks counts against the bytes left and hands objects to the owner only
 * once the whole file has been accepted.
 */
#include "models/GLFileSGM.h"

#include <cstring>

#include "models/ModelBytes.h"

namespace {

constexpr char kMagic[4] = {'V', 'S', 'G', 'M'};
// These numbers are stored in files, so existing ones must keep their values. The reader passes
// the last enumerator of each list as the highest valid byte; a kind added at the end needs those
// limits raised too.
enum : std::uint8_t { kMeshObject = 0, kMorphableMeshObject = 1 };
enum : std::uint8_t { kVertexIndexList = 0, kVertexNormalTexIndexList = 1, kIndexTexCoordList = 2 };

// ---- writing ----

class Writer {
public:
    explicit Writer(std::ostream& stream) : stream_(stream) {}

    template <typename T>
    void Value(T value) {
        // Values go out least significant byte first on any machine: a 32-bit 1 is written as 01
        // 00 00 00. T alone decides the width, so callers name it wherever the argument's own type
        // would be wider.
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        stream_.write(reinterpret_cast<const char*>(bytes), sizeof(T));
    }
    void Count(int count) { Value(static_cast<std::uint32_t>(count)); }
    // The length in bytes comes first and there is no terminator, so the text may contain zero
    // bytes.
    void String(const std::string& text) {
        Count(static_cast<int>(text.size()));
        stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // A list of items made of N floats (or int32s).
    template <typename List>
    void Floats(const List& list, int perItem) {
        // The count is in items, not floats. Two items of three floats give a count of 2 followed
        // by 6 values, 28 bytes in all.
        Count(list.Count());
        // Relies on the items lying next to each other in memory with nothing but perItem
        // four-byte values in each. A wrong perItem would run past the list or cut it short.
        const float* values = reinterpret_cast<const float*>(list.List());
        for (int i = 0; i < list.Count() * perItem; ++i) Value(values[i]);
    }
    void Integers(const TIntegerList& list) {
        Count(list.Count());
        for (const int value : list) Value(static_cast<std::int32_t>(value));
    }

private:
    std::ostream& stream_;
};

// ---- reading ----

class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : cursor_(data, size) {}

    template <typename T>
    T Value(const std::string& what) {
        return cursor_.Read<T>(what);
    }
    // A count whose itemSize-byte items must all still be in the file.
    int Count(std::size_t itemSize, const std::string& what) {
        const std::uint32_t count = cursor_.Read<std::uint32_t>(what);
        // Counts are unsigned in the file but int in the lists, so a larger one would turn
        // negative in the cast below.
        if (count > static_cast<std::uint32_t>(INT32_MAX))
            throw EInvalidModelData(what + ": count " + std::to_string(count) + " is too large");
        // Checked before the caller allocates, so a tiny file cannot ask for a huge list. The
        // product is taken in 64 bits: 1073741824 items of 12 bytes make 12884901888, which would
        // wrap in 32.
        if (itemSize > 0) cursor_.Require(std::uint64_t{count} * itemSize, what);
        return static_cast<int>(count);
    }
    std::string String(const std::string& what) {
        const int size = Count(1, what);
        const unsigned char* at = cursor_.Take(static_cast<std::size_t>(size), what);
        return std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(size));
    }
    template <typename List>
    void Floats(List& list, int perItem, const std::string& what) {
        const int count = Count(sizeof(float) * perItem, what);
        // Sized only after Count has accepted the number, and before List() is taken, since the
        // values are written directly into the list's storage.
        list.SetCount(count);
        float* values = reinterpret_cast<float*>(list.List());
        for (int i = 0; i < count * perItem; ++i) values[i] = cursor_.Read<float>(what);
    }
    void Integers(TIntegerList& list, const std::string& what) {
        const int count = Count(sizeof(std::int32_t), what);
        list.SetCount(count);
        for (int i = 0; i < count; ++i) list[i] = cursor_.Read<std::int32_t>(what);
    }
    // The limit itself is accepted: with a limit of 1, the bytes 0 and 1 pass and 2 throws. This
    // suits flags and enumerations that run from 0 without gaps.
    std::uint8_t Byte(std::uint8_t limit, const std::string& what) {
        const std::uint8_t value = cursor_.Read<std::uint8_t>(what);
        if (value > limit) throw EInvalidModelData(what + " " + std::to_string(value) + " is not valid");
        return value;
    }
    std::size_t Remaining() const { return cursor_.Remaining(); }
    const unsigned char* Take(std::size_t count, const std::string& what) { return cursor_.Take(count, what); }

private:
    TByteCursor cursor_;
};

// Adds the group to the mesh object first and fills it in place. If a later field is refused, the
// exception discards the half-filled group along with the mesh object that ReadMeshObject still
// owns.
void ReadFaceGroup(Reader& in, TMeshObject& meshObject, const std::string& where) {
    const std::uint8_t kind = in.Byte(kIndexTexCoordList, where + ": face group kind");
    TFGVertexIndexList* group = nullptr;
    switch (kind) {
        case kVertexIndexList: group = &meshObject.FaceGroups().Add<TFGVertexIndexList>(); break;
        case kVertexNormalTexIndexList: group = &meshObject.FaceGroups().Add<TFGVertexNormalTexIndexList>(); break;
        // Only kIndexTexCoordList can arrive here, as Byte has already refused anything higher.
        default: group = &meshObject.FaceGroups().Add<TFGIndexTexCoordList>(); break;
    }
    group->SetMaterialName(in.String(where + ": material name"));
    group->SetLightMapIndex(in.Value<std::int32_t>(where + ": light-map index"));
    group->SetMode(in.Byte(fgTriangleFan, where + ": face group mode"));
    in.Integers(group->VertexIndices(), where + ": vertex indices");
    // The fields up to the vertex indices are common to the three kinds; what follows depends on
    // the class just created. A plain vertex index list has nothing more to read.
    if (auto* indexed = dynamic_cast<TFGVertexNormalTexIndexList*>(group)) {
        in.Integers(indexed->NormalIndices(), where + ": normal indices");
        in.Integers(indexed->TexCoordIndices(), where + ": texture-coordinate indices");
    } else if (auto* withTexCoords = dynamic_cast<TFGIndexTexCoordList*>(group)) {
        in.Floats(withTexCoords->TexCoords(), 3, where + ": texture coordinates");
        // Coordinates are paired with indices by position, so 6 indices need exactly 6
        // coordinates.
        if (withTexCoords->TexCoords().Count() != group->VertexIndices().Count())
            throw EInvalidModelData(where + ": " + std::to_string(withTexCoords->TexCoords().Count()) +
                                    " texture coordinates for " + std::to_string(group->VertexIndices().Count()) +
                                    " indices");
    }
}

// The list is passed only as the owner for the constructor; the object is not added to it here.
// The caller receives sole ownership, so an exception part way frees everything read so far.
std::unique_ptr<TMeshObject> ReadMeshObject(Reader& in, TMeshObjectList& list, const std::string& where) {
    const std::uint8_t kind = in.Byte(kMorphableMeshObject, where + ": kind");
    std::unique_ptr<TMeshObject> made;
    if (kind == kMorphableMeshObject) made = std::make_unique<TMorphableMeshObject>(&list);
    else made = std::make_unique<TMeshObject>(&list);
    TMeshObject& meshObject = *made;
    meshObject.SetName(in.String(where + ": name"));
    meshObject.SetVisible(in.Byte(1, where + ": visible flag") != 0);
    meshObject.SetMode(in.Byte(mmFaceGroups, where + ": mode"));
    // Any other option bits in the file are dropped.
    meshObject.SetRenderingOptions(in.Value<std::uint32_t>(where + ": rendering options") & moroGroupByMaterial);
    in.Floats(meshObject.Vertices(), 3, where + ": vertices");
    in.Floats(meshObject.Normals(), 3, where + ": normals");
    in.Floats(meshObject.TexCoords(), 3, where + ": texture coordinates");
    in.Floats(meshObject.LightMapTexCoords(), 2, where + ": light-map coordinates");
    in.Floats(meshObject.Colors(), 4, where + ": colours");
    // Every face group takes at least 14 bytes (kind, empty name, light-map index, mode, empty index list).
    const int groupCount = in.Count(14, where + ": face groups");
    for (int g = 0; g < groupCount; ++g) ReadFaceGroup(in, meshObject, where + ", face group " + std::to_string(g));
    // Only the morphable kind has a target section, matching the condition in SaveToStream; for a
    // plain object the next byte already belongs to the next object.
    if (auto* morphable = dynamic_cast<TMorphableMeshObject*>(&meshObject)) {
        // Every target takes at least 13 bytes (empty name, visible flag, two empty lists).
        const int targetCount = in.Count(13, where + ": morph targets");
        for (int t = 0; t < targetCount; ++t) {
            const std::string at = where + ", morph target " + std::to_string(t);
            TMeshMorphTarget& target = morphable->MorphTargets().Add();
            target.SetName(in.String(at + ": name"));
            target.SetVisible(in.Byte(1, at + ": visible flag") != 0);
            in.Floats(target.Vertices(), 3, at + ": vertices");
            in.Floats(target.Normals(), 3, at + ": normals");
        }
    }
    return made;
}

}  // namespace

const TVectorFileClass& TGLSGMVectorFile::StaticClass() {
    // Built on the first call and kept, so every caller gets a reference to the same object.
    static const TVectorFileClass fileClass{
        "TGLSGMVectorFile", dfcRead | dfcWrite,
        [](TGLBaseMesh* owner) -> std::unique_ptr<TVectorFile> { return std::make_unique<TGLSGMVectorFile>(owner); }};
    return fileClass;
}

void TGLSGMVectorFile::SaveToStream(std::ostream& stream) {
    Writer out(stream);
    stream.write(kMagic, sizeof(kMagic));
    // Value writes as many bytes as the constant's type has, and LoadFromStream reads the version
    // back as 32 bits, so that type must stay four bytes wide.
    out.Value(kVersion);
    const TMeshObjectList& list = Owner().MeshObjects();
    out.Count(list.Count());
    for (const auto& item : list) {
        const auto* morphable = dynamic_cast<const TMorphableMeshObject*>(item.get());
        out.Value<std::uint8_t>(morphable ? kMorphableMeshObject : kMeshObject);
        out.String(item->Name());
        // Without the explicit type the conditional would be an int and take four bytes, shifting
        // everything the reader expects after it.
        out.Value<std::uint8_t>(item->Visible() ? 1 : 0);
        out.Value<std::uint8_t>(item->Mode());
        out.Value<std::uint32_t>(item->RenderingOptions());
        out.Floats(item->Vertices(), 3);
        out.Floats(item->Normals(), 3);
        out.Floats(item->TexCoords(), 3);
        out.Floats(item->LightMapTexCoords(), 2);
        out.Floats(item->Colors(), 4);
        out.Count(item->FaceGroups().Count());
        for (const auto& group : item->FaceGroups()) {
            // The cast is to a reference, so a group of a class not derived from
            // TFGVertexIndexList throws std::bad_cast, by which time part of the file has been
            // written.
            const auto& indexList = dynamic_cast<const TFGVertexIndexList&>(*group);
            const auto* indexed = dynamic_cast<const TFGVertexNormalTexIndexList*>(group.get());
            const auto* withTexCoords = dynamic_cast<const TFGIndexTexCoordList*>(group.get());
            out.Value<std::uint8_t>(indexed         ? kVertexNormalTexIndexList
                                    : withTexCoords ? kIndexTexCoordList
                                                    : kVertexIndexList);
            out.String(group->MaterialName());
            out.Value<std::int32_t>(group->LightMapIndex());
            out.Value<std::uint8_t>(indexList.Mode());
            out.Integers(indexList.VertexIndices());
            if (indexed) {
                out.Integers(indexed->NormalIndices());
                out.Integers(indexed->TexCoordIndices());
            } else if (withTexCoords) {
                out.Floats(withTexCoords->TexCoords(), 3);
            }
        }
        if (morphable) {
            out.Count(morphable->MorphTargets().Count());
            for (const auto& target : morphable->MorphTargets()) {
                out.String(target->Name());
                out.Value<std::uint8_t>(target->Visible() ? 1 : 0);
                out.Floats(target->Vertices(), 3);
                out.Floats(target->Normals(), 3);
            }
        }
    }
    // A failed stream stays failed and ignores further writes, so one test at the end covers all
    // of them.
    if (!stream) throw Exception("Cannot write \"" + ResourceName() + "\"");
}

void TGLSGMVectorFile::LoadFromStream(std::istream& stream) {
    const std::vector<unsigned char> bytes = ReadAllStreamBytes(stream);
    // Holds the finished objects until the whole file has passed. An error in the last object
    // therefore leaves the owner's list as it was.
    std::vector<std::unique_ptr<TMeshObject>> read;
    TMeshObjectList& list = Owner().MeshObjects();
    try {
        Reader in(bytes.data(), bytes.size());
        if (std::memcmp(in.Take(sizeof(kMagic), "signature"), kMagic, sizeof(kMagic)) != 0)
            throw EInvalidModelData("not an sgm file (no VSGM signature)");
        const std::uint32_t version = in.Value<std::uint32_t>("version");
        if (version != kVersion)
            throw EInvalidModelData("version " + std::to_string(version) + " is not supported (only " +
                                    std::to_string(kVersion) + ")");
        // Every mesh object takes at least 35 bytes (kind, empty name, flags, options, five empty lists, no groups).
        const int count = in.Count(35, "mesh objects");
        for (int i = 0; i < count; ++i) read.push_back(ReadMeshObject(in, list, "mesh object " + std::to_string(i)));
        // Leftover bytes mean the fields were not read as they were written, so the file is
        // refused even though each object looked valid.
        if (in.Remaining() != 0)
            throw EInvalidModelData(std::to_string(in.Remaining()) + " bytes follow the last mesh object");
    } catch (const EAssertionFailed& e) {
        // A value the checks above let through and the mesh model refuses.
        throw EInvalidModelData(e.what());
    }
    // Loaded objects are appended in file order; whatever the list already holds is not cleared
    // here.
    for (auto& item : read) list.Add(std::move(item));
}
