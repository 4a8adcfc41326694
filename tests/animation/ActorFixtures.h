#pragma once
// Actors built by code: one morphable triangle whose frame f lies at x = f,
// so a drawn vertex tells which frames were blended and by how much.

#include <string>
#include <vector>

#include "animation/GLActor.h"

// Exposes the drawing preparation, so tests can see the blended geometry
// without a GL context.
class TestActor : public TGLActor {
public:
    using TGLActor::PrepareDrawnGeometry;
    void ShowFrameState() {
        TRenderContextInfo rci{};
        PrepareDrawnGeometry(rci);
    }
};

// Adds one morphable triangle with frameCount morph targets to the actor:
// in frame f its corners are (f, 0, 0), (f + 1, 0, 0) and (f, 1, 0), normals +z.
inline TMorphableMeshObject& AddMorphingTriangle(TGLActor& actor, int frameCount) {
    auto& meshObject = actor.MeshObjects().Add<TMorphableMeshObject>();
    meshObject.SetMode(mmTriangles);
    for (int f = 0; f < frameCount; ++f) {
        TMeshMorphTarget& target = meshObject.MorphTargets().Add();
        target.SetName("Frame" + std::to_string(f));
        const auto x = static_cast<float>(f);
        target.Vertices().Add(x, 0, 0);
        target.Vertices().Add(x + 1, 0, 0);
        target.Vertices().Add(x, 1, 0);
        for (int i = 0; i < 3; ++i) target.Normals().Add(0, 0, 1);
    }
    if (frameCount > 0) meshObject.MorphTo(0);
    return meshObject;
}

// An actor with frameCount frames, its range reset to all of them, and
// the given animations ("name,start,end[,reference]" lines).
inline void SetUpActor(TGLActor& actor, int frameCount, const std::vector<std::string>& animationLines = {}) {
    AddMorphingTriangle(actor, frameCount);
    actor.PrepareMesh();
    for (const std::string& line : animationLines) actor.Animations().Add().SetFromText(line);
}
