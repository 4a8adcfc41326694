#pragma once
// The registered 3D Studio reader ("3ds", "3D Studio files"; "prj", "3D Studio
// project files"; read only). Every visible triangle mesh of the file becomes
// one TMeshObject in face-group mode: the file's vertices and mapping
// coordinates, per-vertex normals from the faces and the smoothing groups
// (vertices are split where faces do not smooth together), and one face group
// per face material group. With a MaterialLibrary on the mesh, each 3DS
// material met also becomes a library material.

#include <string>

#include "models/GLVectorFileObjects.h"

class TFile3DS;

class TGL3DSVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    static const TVectorFileClass& StaticClass();
    const TVectorFileClass& Class() const override { return StaticClass(); }

    void LoadFromStream(std::istream& stream) override;

    // A mesh may hold at most this many vertices once split (16-bit corners).
    static constexpr int kMaxVertices = 65536;

private:
    // The face group's material name for the 3DS material name (empty
    // without a library), creating the library material on first use.
    std::string LibraryMaterialFor(TFile3DS& file, const std::string& name);
    // The picture file a material's texture name stands for: the file of that
    // name (its last path component) beside the model, letter case ignored,
    // else the name as given (a data file); ETextureError when neither is there.
    std::string TexturePicture(const std::string& textureName) const;
};
