// Reads arbitrary bytes as an animation list, into actors of 0, 1, 46 and
// 198 morph frames, and plays every animation it accepted. A clean rejection
// is fine; a crash, a sanitizer report, a hang or a huge allocation is a
// finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/GLActor.h"
#include "base/Exceptions.h"

namespace {

// One morphable mesh object with frameCount one-triangle frames.
void AddFrames(TGLActor& actor, int frameCount) {
    auto& meshObject = actor.MeshObjects().Add<TMorphableMeshObject>();
    meshObject.SetMode(mmTriangles);
    for (int frame = 0; frame < frameCount; ++frame) {
        TMeshMorphTarget& target = meshObject.MorphTargets().Add();
        // Sized once: these 245 frames are rebuilt for every input.
        target.Vertices().SetCapacity(3);
        target.Normals().SetCapacity(3);
        for (int corner = 0; corner < 3; ++corner) {
            target.Vertices().Add(static_cast<float>(frame), static_cast<float>(corner), 0);
            target.Normals().Add(0, 0, 1);
        }
    }
    if (frameCount > 0) meshObject.MorphTo(0);
    actor.PrepareMesh();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int frameCount : {0, 1, 46, 198}) {
        TGLActor actor;
        AddFrames(actor, frameCount);
        std::istringstream stream(text);
        try {
            actor.Animations().LoadFromStream(stream);
        } catch (const Exception&) {
        }
        // Whatever was loaded, also a list cut short by an error, must play.
        actor.SetAnimationMode(aamLoop);
        for (int i = 0; i < actor.Animations().Count(); ++i) {
            actor.PlayAnimation(&actor.Animations().Items(i), i % 2 == 1);
            actor.DoProgress(0.35, 0.35 * (i + 1));
            (void)actor.CurrentAnimationName();
            (void)actor.Animations().Items(i).DisplayName();
        }
    }
    return 0;
}
