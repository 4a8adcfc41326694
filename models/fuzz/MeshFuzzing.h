#pragma once
// What every mesh fuzz target does with a mesh its reader accepted: blend
// its frames, count its triangles, and save and reload it in our own format,
// so that whatever a reader lets through is also used.

#include <cstddef>
#include <sstream>

#include "models/GLVectorFileObjects.h"

// Inputs up to this size are also saved and reloaded in our own format. The
// round trip costs more than the reading itself (every frame is written and
// read again), and the writer and reader meet the same kinds of values in a
// small model as in a large one; sgm_fuzz covers the reader on its own.
inline constexpr std::size_t kRoundTripMaxInputSize = 16384;

inline void ExerciseLoadedMesh(TGLBaseMesh& mesh, std::size_t inputSize) {
    TMeshObjectList& objects = mesh.MeshObjects();
    const int frames = objects.MorphTargetCount();
    if (frames > 0) {
        objects.MorphTo(frames - 1);
        objects.Lerp(0, frames - 1, 0.5f);
    }
    (void)objects.TriangleCount();

    if (inputSize > kRoundTripMaxInputSize) return;
    std::stringstream saved;
    mesh.SaveToStream("copy.sgm", saved);
    TGLFreeForm copy;
    copy.LoadFromStream("copy.sgm", saved);
}
