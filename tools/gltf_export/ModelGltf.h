#pragma once
// A loaded model as a glTF document: one node per mesh object under a root
// node that turns the model's z-up axes into glTF's y-up, one primitive per
// face group with its material, and for morphable meshes (MD2 frames) the
// first frame as the base, every further frame a morph target and one
// animation per entry of an animation list.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/gltf_export/GltfDocument.h"

class TActorAnimations;
class TGLBaseMesh;
class TGLMaterialLibrary;

struct ModelGltfOptions {
    // The file's name without folder or extension: names the root node.
    std::string Name;
    // Milliseconds per frame in the animations (the actor's interval).
    int IntervalMs = 100;
    // The picture of face groups without a material of their own (an MD2
    // skin); empty for none.
    std::filesystem::path Skin;
    // Where a material's relative texture file name is looked up.
    std::filesystem::path TextureFolder;
};

// What an export did besides the document: normals that had no direction
// and were replaced, and pictures that could not be embedded.
struct GltfExportReport {
    int StandInNormals = 0;
    std::vector<std::string> Notes;
};

// Adds the model to document. library (may be null) holds the materials the
// face groups name; animations (may be null) gives the named frame ranges.
// Triangles are wound as the mesh draws them (reversed for mnoInvert).
// Throws Exception when a face refers to data the mesh does not hold.
GltfExportReport AddModel(GltfDocument& document, const TGLBaseMesh& mesh, TGLMaterialLibrary* library,
                          const TActorAnimations* animations, const ModelGltfOptions& options);
