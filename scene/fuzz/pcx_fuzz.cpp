// Decodes arbitrary bytes as a PCX picture with our own reader. A clean
// rejection is fine; anything else (a crash, a sanitizer report, a hang) is a
// finding. The size limit is lowered so that inputs claiming large pictures
// stay quick; the checks are the same at any limit.
#include <cstddef>
#include <cstdint>

#include "scene/PictureDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TPicture picture = DecodePCX(data, size, "fuzz input", 2048, kNoPictureCostLimit);
        (void)picture;
    } catch (const ETextureError&) {
    }
    return 0;
}
