#pragma once
// veldt-model --gltf: the loaded model written as a glTF 2.0 file.

#include <string>

#include "tools/model_tool/ModelReport.h"

class TGLBaseMesh;
class TGLMaterialLibrary;

// Throws unless path ends in .glb or .gltf and a file can be written there.
void CheckGltfOutput(const std::string& path);

// Writes the mesh (an actor's animation list included) to options.gltf,
// whole or not at all, says on standard error what it wrote and left out, and
// returns the report's "gltf": the file, its meshes, animations and pictures,
// the normals given a stand-in direction, and the notes on what was left out.
// Without --skin an MD2 model's skin is looked for as the program looks for it.
OrderedJson ExportModelGltf(const TGLBaseMesh& mesh, TGLMaterialLibrary& library, const ModelToolOptions& options);
