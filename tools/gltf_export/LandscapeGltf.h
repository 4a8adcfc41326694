#pragma once
// A built landscape as a glTF document, as the program draws it at full
// resolution: one node per tile of the renderer's tile size, the tile's
// triangles in world coordinates (the renderer's placement and scale
// applied: with the program's placement glTF's y axis is up), normals of the
// drawn surface, and the texture coordinates the renderer gives the tile.
// Tiles with a picture of their own in the material library (land cover)
// embed it as PNG; the others share one material with the ground texture's
// picture embedded.

#include <string>

#include "tools/gltf_export/GltfDocument.h"
#include "tools/gltf_export/ModelGltf.h"

class TGLMaterialLibrary;
class TGLTerrainRenderer;
class tGLFractalHDS;

// What the program does at start-up: the terrain's height axis (local z)
// up the world's y axis, its first map index along the world's -x, its
// second along +z.
void PlaceTerrainAsProgram(TGLTerrainRenderer& renderer);

struct LandscapeGltfOptions {
    // The material of tiles without a picture of their own, and its picture:
    // the bytes of a JPEG or PNG file, and the name of that file.
    std::string GroundMaterialName;
    std::string GroundPicture;
    std::string GroundPictureName;
};

// Adds every tile of the built landscape (linked to renderer, tiles taken
// through it and given back after) to document. library may be null.
GltfExportReport AddLandscape(GltfDocument& document, const tGLFractalHDS& landscape, TGLTerrainRenderer& renderer,
                              TGLMaterialLibrary* library, const LandscapeGltfOptions& options);
