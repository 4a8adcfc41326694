#pragma once
// A loaded model as a glTF document: one node per mesh object under a root
// node that turns the model's axes (z up, x to the front) into glTF's (y up,
// z to the front), one primitive per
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
    // Why there is no Skin, when faces without a material of their own are
    // expected to have one (an MD2 model): said in the notes when such faces
    // are exported untextured.
    std::string NoSkinReason;
};

// What an export did besides the document: normals that had no direction
// and were replaced, the pictures embedded, and notes on what was left out
// (pictures, animations, a skin) and why.
struct GltfExportReport {
    int StandInNormals = 0;
    int PicturesEmbedded = 0;
    std::vector<std::string> Notes;
};

// "wrote PATH (glTF binary): N meshes, M animations, K pictures embedded"
// and, when there were any, the normals given a stand-in direction.
std::string GltfWrittenText(const std::filesystem::path& path, const GltfDocument& document,
                            const GltfExportReport& report);

// Adds the model to document. library (may be null) holds the materials the
// face groups name; animations (may be null) gives the named frame ranges.
// Triangles are wound as the mesh draws them (reversed for mnoInvert).
// Throws Exception when a face refers to data the mesh does not hold.
GltfExportReport AddModel(GltfDocument& document, const TGLBaseMesh& mesh, TGLMaterialLibrary* library,
                          const TActorAnimations* animations, const ModelGltfOptions& options);
