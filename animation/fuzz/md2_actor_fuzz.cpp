// Reads arbitrary bytes as an MD2 model into an actor, whose animations then
// come from the frame names, and plays each of them. A clean rejection is
// fine; a crash, a sanitizer report, a hang or a huge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/GLActor.h"
#include "base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    TGLActor actor;
    try {
        actor.LoadFromStream("input.md2", stream);
    } catch (const Exception&) {
    }
    actor.SetAnimationMode(aamBounceForward);
    for (int i = 0; i < actor.Animations().Count(); ++i) {
        actor.PlayAnimation(&actor.Animations().Items(i), false);
        actor.DoProgress(0.25, 0.25 * (i + 1));
    }
    return 0;
}
