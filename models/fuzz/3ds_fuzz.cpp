// Reads arbitrary bytes as a 3D Studio file three ways: into a plain free
// form, into one with a material library (materials and their textures are
// created; missing textures are tolerated), and with inverted normals. A
// clean rejection is fine; a crash, a sanitizer report, a hang or a huge
// allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "models/fuzz/MeshFuzzing.h"
#include "scene/GLMaterial.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int variant = 0; variant < 3; ++variant) {
        TGLMaterialLibrary library;
        TGLFreeForm mesh;
        if (variant == 1) {
            mesh.SetMaterialLibrary(&library);
            mesh.SetTolerateMissingTextures(true);
        }
        if (variant == 2) mesh.SetNormalsOrientation(mnoInvert);
        std::istringstream stream(bytes);
        try {
            mesh.LoadFromStream("input.3ds", stream);
            ExerciseLoadedMesh(mesh, size);
        } catch (const Exception&) {
        }
        mesh.SetMaterialLibrary(nullptr);
    }
    return 0;
}
