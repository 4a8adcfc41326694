#pragma once
// The registered glTF 2.0 reader ("glb" and "gltf", read only), in three
// steps: the file parsed (GltfParsing.h), its arrays read and checked
// (GltfAccessors.h) while the model is built, and the whole handed over.
//
// Every primitive (triangles, strips and fans; points and lines are refused)
// of every mesh of the default scene's nodes becomes a TSkeletonMeshObject
// with one face group, shown in the scene's rest pose. The nodes, skins and
// animations fill the mesh's Skeleton, whose frames an actor plays (see
// TGLActor); the materials' base colours and base colour pictures go into the
// mesh's material library, when it has one.

#include "models/GLVectorFileObjects.h"

class TGLGLTFVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    static const TVectorFileClass& StaticClass();
    const TVectorFileClass& Class() const override { return StaticClass(); }

    void LoadFromStream(std::istream& stream) override;
};

// Limits of what a file may ask for.
inline constexpr int kMaxGltfNodeDepth = 64;
inline constexpr std::size_t kMaxGltfJoints = 1024;
inline constexpr std::size_t kMaxGltfAnimationKeys = 1000000;  // key times over all channels
inline constexpr int kMaxGltfFrames = 100000;

// A colour component of glTF's linear base colour as the program draws it
// (sRGB-encoded, as pictures are).
float LinearToDrawnColour(double linear);
