// Reads arbitrary bytes as a primer height file, the way veldt-landscape
// --primer does, and builds a small landscape from every primer it accepts
// (depths 1 to 4, chosen by the input's size). A clean rejection is fine; a
// crash, a sanitizer report, a hang or a huge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/TileRangeCheck.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/HeightExport.h"

namespace {

// The depth whose map the input would fill exactly, else 2 (which rejects it).
int DepthForSize(std::size_t size) {
    for (int depth = 1; depth <= 4; ++depth) {
        const std::size_t side = (std::size_t{1} << depth) + 1;
        if (size == side * side * 4) return depth;
    }
    return 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = DepthForSize(size);
    settings.PrimerLandscape = true;
    try {
        ValidateLandscapeSettings(settings);
        tLandscapeBuildOptions options;
        options.Primer = RawHeightsFromBytes(bytes, (1 << settings.Depth) + 1, "fuzz input");
        CheckPrimerHeights("fuzz input", options.Primer);
        CheckSeaBelowRelief(settings, HighestPresetHeight(options.Primer));
        tRandomStream random;
        const std::optional<tLandscapeMaps> maps = BuildLandscape(settings, random, {}, options);
        if (maps) CheckTileRange(maps->HeightMap);
    } catch (const Exception&) {
    }
    return 0;
}
