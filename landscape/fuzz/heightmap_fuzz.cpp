// Reads arbitrary bytes as a heightmap, the way veldt-landscape --from and
// the program's --heightmap do: as given (a PNG picture, or a raw file that
// lacks its size), as a raw file of the square size its length suggests, and
// with the summary of a small map beside it. A clean rejection is fine; a
// crash, a sanitizer report, a hang or a huge allocation is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "landscape/HeightmapFile.h"

namespace {

void Decode(const std::string& bytes, const tHeightmapReadOptions& options,
            const std::optional<tLandscapeSummary>& summary) {
    try {
        const tHeightmap map = DecodeHeightmap(bytes, "fuzz input", options, summary);
        if (map.Heights.size() != static_cast<std::size_t>(map.Side) * map.Side) __builtin_trap();
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Decode(bytes, {}, std::nullopt);
    const int side = static_cast<int>(std::sqrt(static_cast<double>(size / 2)));
    Decode(bytes, {tHeightmapSize{side, side}, tHeightRange{-100, 100}}, std::nullopt);
    Decode(bytes, {}, tLandscapeSummary{8, -50, 50});
    return 0;
}
