#pragma once
// The body of the glTF fuzz targets: reads arbitrary bytes as a glTF model
// named name, into a free form and into an actor that plays each of its
// animations. A clean rejection is fine; a crash, a sanitizer report, a hang
// or a huge allocation is a finding. The model's folder does not exist, so
// that no outside file is ever read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "models/fuzz/MeshFuzzing.h"

inline int FuzzGltfInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream stream(bytes);
        TGLFreeForm mesh;
        mesh.LoadFromStream(name, stream);
        ExerciseLoadedMesh(mesh, size);
    } catch (const Exception&) {
    }
    TGLActor actor;
    try {
        std::istringstream stream(bytes);
        actor.LoadFromStream(name, stream);
    } catch (const Exception&) {
    }
    actor.SetAnimationMode(aamLoop);
    for (int i = 0; i < actor.Animations().Count(); ++i) {
        actor.PlayAnimation(&actor.Animations().Items(i), false);
        actor.DoProgress(0.25, 0.25 * (i + 1));
        actor.PoseSkeletonFrame(actor.CurrentFrame());
    }
    return 0;
}
