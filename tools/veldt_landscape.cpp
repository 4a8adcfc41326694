// veldt-landscape: builds the program's random landscape (or one with other
// settings) and writes its height map for use elsewhere.

#include "landscape/GLRandomHDS.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/HeightExport.h"
#include "tools/landscape_tool/LandscapeSettings.h"
#include "tools/landscape_tool/ProgressDisplay.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

struct Files {
    std::string Primer;
    std::string Raw;
    std::string Png;
    std::string Json;
};

nlohmann::json Summary(const tGLFractalHDS& landscape, const LandscapeSettings& settings) {
    nlohmann::json steps = nlohmann::json::array();
    double total = 0;
    for (const tLandscapeStepTime& step : landscape.StepTimes()) {
        steps.push_back({{"Step", step.Step}, {"Seconds", step.Seconds}});
        total += step.Seconds;
    }
    return {
        {"MapSize", landscape.MapSize()},
        {"Seed", landscape.Seed()},
        {"MinHeight", JsonSingle(landscape.MinHeight)},
        {"MaxHeight", JsonSingle(landscape.MaxHeight)},
        {"HeightRange", JsonSingle(landscape.HeightRange)},
        {"Steps", steps},
        {"TotalSeconds", total},
        {"Settings", LandscapeSettingsJson(settings)},
    };
}

void Run(const LandscapeSettings& settings, const Files& files) {
    ValidateLandscapeSettings(settings);
    for (const std::string& path : {files.Raw, files.Png, files.Json}) {
        if (!path.empty()) CheckOutputPath(path);
    }

    // The renderer outlives the landscape, which is unlinked before it goes.
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    struct Unlink {
        tGLFractalHDS& landscape;
        ~Unlink() { landscape.SetTerrainRenderer(nullptr); }
    } unlink{landscape};
    ApplyLandscapeSettings(settings, landscape, renderer);
    if (!files.Primer.empty()) {
        // After the settings: setting Depth empties the map.
        landscape.HeightMap = ReadRawHeights(files.Primer, landscape.MapSize() + 1);
    }

    ProgressDisplay progress(std::cerr, isatty(STDERR_FILENO) != 0);
    landscape.OnProcessMessages = [&progress](tGLCustomRandomHDS* sender) {
        progress.Update(sender->TaskName(), sender->Progress());
    };
    // The relief generator runs before the first message pump; show its step at once.
    progress.Update("Landscape generation", 0);
    try {
        landscape.BuildLandscape();
    } catch (...) {
        progress.Finish();
        throw;
    }
    progress.Finish();

    CheckTileRange(landscape.HeightMap);

    if (!files.Raw.empty()) WriteRawHeights(files.Raw, landscape.HeightMap);
    if (!files.Png.empty())
        WritePngHeights(files.Png, landscape.HeightMap, landscape.MinHeight, landscape.MaxHeight);
    if (!files.Json.empty()) WriteJsonFile(files.Json, Summary(landscape, settings));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Builds Veldtrunner's random landscape and writes its height map.\n"
        "Heights are in map units (128 per height unit). The defaults build the program's own landscape."};
    LandscapeSettings settings;
    Files files;
    app.add_option("--primer", files.Primer,
                   "Start from the heights of a file in the --raw layout and turn --primer-landscape on: "
                   "cells holding -999 are generated, all others are kept as fixed points")
        ->type_name("PATH");
    app.add_option("--raw", files.Raw,
                   "Write the heights as little-endian float32, (MapSize+1)^2 values; "
                   "element [x][y] at byte offset (x*(MapSize+1)+y)*4")
        ->type_name("PATH");
    app.add_option("--png", files.Png,
                   "Write the heights as a 16-bit grey PNG of (MapSize+1)^2 pixels, pixel (x, y) = element [x][y]; "
                   "MinHeight..MaxHeight map linearly onto 0..65535, heights outside that range are clamped")
        ->type_name("PATH");
    app.add_option("--json", files.Json,
                   "Write MapSize, Seed, MinHeight, MaxHeight, HeightRange, the seconds each build step took "
                   "and the settings as JSON")
        ->type_name("PATH");
    auto* group = app.add_option_group("Landscape", "Settings of the landscape");
    AddLandscapeOptions(*group, settings);
    CLI11_PARSE(app, argc, argv);

    if (!files.Primer.empty()) settings.PrimerLandscape = true;
    try {
        Run(settings, files);
    } catch (const std::exception& error) {
        std::cerr << "veldt-landscape: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
