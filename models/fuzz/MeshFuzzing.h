#pragma once
// What every mesh fuzz target does with a mesh its reader accepted: blend
// its frames, count its triangles, and save and reload it in our own format,
// so that whatever a reader lets through is also used.

#include <sstream>

#include "models/GLVectorFileObjects.h"

inline void ExerciseLoadedMesh(TGLBaseMesh& mesh) {
    TMeshObjectList& objects = mesh.MeshObjects();
    const int frames = objects.MorphTargetCount();
    if (frames > 0) {
        objects.MorphTo(frames - 1);
        objects.Lerp(0, frames - 1, 0.5f);
    }
    (void)objects.TriangleCount();

    std::stringstream saved;
    mesh.SaveToStream("copy.sgm", saved);
    TGLFreeForm copy;
    copy.LoadFromStream("copy.sgm", saved);
}
