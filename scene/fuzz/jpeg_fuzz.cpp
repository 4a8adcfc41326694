// Decodes arbitrary bytes as a JPEG picture. A clean rejection is fine;
// anything else (a crash, a sanitizer report, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "scene/JPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TBitmap24 bitmap = LoadJPEGFromMemory(data, size, "fuzz input");
        (void)bitmap;
    } catch (const ETextureError&) {
    }
    return 0;
}
