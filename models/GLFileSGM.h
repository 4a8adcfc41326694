#pragma once
// "sgm" (Scene Graph Mesh): our own binary form of a mesh's MeshObjects, read
// and written. It keeps everything the mesh model holds (every mesh object
// kind, face-group kind and morph target), so any model the program can read
// can be saved and reloaded quickly and exactly.
//
// Layout, little-endian throughout:
//   "VSGM", uint32 version (1), uint32 mesh object count, then per mesh object:
//     uint8 kind (0 TMeshObject, 1 TMorphableMeshObject), string name,
//     uint8 visible, uint8 mode, uint32 rendering options,
//     vertices, normals, texture coordinates (vector3 lists),
//     light-map coordinates (vector2 list), colours (vector4 list),
//     uint32 face group count, then per face group:
//       uint8 kind (0 TFGVertexIndexList, 1 TFGVertexNormalTexIndexList,
//       2 TFGIndexTexCoordList), string material name, int32 light-map index,
//       uint8 mode, int32 list of vertex indices,
//       kind 1: int32 lists of normal and texture-coordinate indices,
//       kind 2: vector3 list of texture coordinates;
//     kind 1: uint32 morph target count, then per target: string name,
//       uint8 visible, vertices, normals.
//   A string is a uint32 byte count and the bytes; a list is a uint32 item
//   count and the items (floats or int32s).
// Reading checks every count against the bytes left and every kind and mode
// against its range; nothing reaches the mesh unless the whole file is sound.

#include "models/GLVectorFileObjects.h"

class TGLSGMVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    static const TVectorFileClass& StaticClass();
    const TVectorFileClass& Class() const override { return StaticClass(); }

    static constexpr std::uint32_t kVersion = 1;

    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) override;
};
