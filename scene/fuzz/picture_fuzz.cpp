// Decodes arbitrary bytes as a picture of whatever format their first bytes
// announce (JPEG, PNG, BMP, TGA, PCX). A clean rejection is fine; anything
// else (a crash, a sanitizer report, a hang) is a finding. The size limit is
// lowered so that inputs claiming large pictures stay quick; the checks are
// the same at any limit.
#include <cstddef>
#include <cstdint>

#include "scene/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TPicture picture = DecodePicture(data, size, "fuzz input", 2048);
        (void)picture;
    } catch (const ETextureError&) {
    }
    return 0;
}
