// Reads arbitrary bytes as a .glb model (see GltfFuzzing.h).
#include "models/fuzz/GltfFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzGltfInput(data, size, "/nonexistent-fuzz-folder/input.glb");
}
