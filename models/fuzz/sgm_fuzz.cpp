// Reads arbitrary bytes in our own mesh format. A clean rejection is fine; a
// crash, a sanitizer report, a hang or a huge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "models/fuzz/MeshFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    TGLFreeForm mesh;
    try {
        mesh.LoadFromStream("input.sgm", stream);
        ExerciseLoadedMesh(mesh, size);
    } catch (const Exception&) {
    }
    return 0;
}
