#pragma once
// The options that take a heightmap instead of the random relief, for the
// program (--heightmap) and veldt-landscape (--from): the file, the size of a
// raw file (--heightmap-size) and the height range (--height-range).

#include <optional>
#include <string>

#include "landscape/HeightmapFile.h"
#include "landscape/LandscapeSettings.h"

namespace CLI {
class App;
}  // namespace CLI

struct tHeightmapOptions {
    // Empty: the random landscape.
    std::string File;
    tHeightmapReadOptions Read;
};

// Adds fileOption (e.g. "--heightmap") with fileHelp, "--heightmap-size" and
// "--height-range" to app, bound to options.
void AddHeightmapOptions(CLI::App& app, tHeightmapOptions& options, const std::string& fileOption,
                         const std::string& fileHelp);

// After app has parsed its arguments: throws Exception for a size or range
// without a heightmap, and for options of the random relief (depth, amplitude,
// erosion, sea, ...) given together with one, which it would not use. With a
// heightmap the landscape is not cyclic unless --cyclic was given.
void CheckHeightmapOptions(const CLI::App& app, const tHeightmapOptions& options, const std::string& fileOption,
                           LandscapeSettings& settings);
