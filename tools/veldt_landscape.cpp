// veldt-landscape: builds the program's random landscape (or one with other
// settings) and writes its height map for use elsewhere.

#include "base/Exceptions.h"
#include "base/FileWriting.h"
#include "base/Leftovers.h"
#include "base/PrintableText.h"
#include "base/StandardDescriptors.h"
#include "base/ToolSignalEnding.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/HeightmapFile.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/TileRangeCheck.h"
#include "landscape/options/HeightmapOptions.h"
#include "landscape/options/LandscapeOptions.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/assets/GroundTexture.h"
#include "tools/gltf_export/LandscapeGltf.h"
#include "tools/landscape_tool/HeightExport.h"
#include "tools/landscape_tool/LandCoverExport.h"
#include "tools/landscape_tool/ProgressDisplay.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Files {
    std::string Primer;
    std::string Raw;
    std::string Png;
    std::string Json;
    std::string Textures;
    std::string LightMap;
    std::string Gltf;
};

// The land-cover steps of the build.
bool IsLandCoverStep(const std::string& step) {
    return step == "BuildNormalMap" || step == "BuildLightMap" || step == "FillLightMap" || step == "BuildTextures";
}

// Throws Exception unless the pictures can be written into folder: it is a
// folder, or it can be made as one in a folder that exists.
void CheckTextureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    if (std::filesystem::exists(folder, error))
        throw Exception("Cannot write the textures into \"" + folder.string() + "\": it is not a folder");
    const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(parent, error))
        throw Exception("Cannot write the textures into \"" + folder.string() + "\": the folder \"" + parent.string() +
                        "\" does not exist");
}

// MinHeight and MaxHeight are those of the heights written (the generator's
// own bounds leave out the preset cells, the offsets and the shaping steps).
nlohmann::json Summary(const tLandscapeMaps& landscape, const LandscapeSettings& settings, const HeightSpan& span,
                       const std::optional<tHeightmap>& heightmap, const std::string& heightmapFile) {
    nlohmann::json steps = nlohmann::json::array();
    double total = 0;
    for (const tLandscapeStepTime& step : landscape.StepTimes) {
        steps.push_back({{"Step", step.Step}, {"Seconds", step.Seconds}});
        total += step.Seconds;
    }
    nlohmann::json result = {
        {"MapSize", landscape.MapSize},
        {"Seed", settings.Seed},
        {"MinHeight", JsonSingle(span.Min)},
        {"MaxHeight", JsonSingle(span.Max)},
        {"HeightRange", JsonSingle(span.Max - span.Min)},
        {"Steps", steps},
        {"TotalSeconds", total},
        {"Settings", LandscapeSettingsJson(settings)},
        {"LandCoverRandomState", landscape.LandCoverRandomState},
    };
    if (heightmap) {
        result["Heightmap"] = {
            {"File", heightmapFile},
            {"Format", HeightmapFormatName(heightmap->Format)},
            {"Width", heightmap->Width},
            {"Height", heightmap->Height},
            {"Low", JsonSingle(heightmap->Range.Low)},
            {"High", JsonSingle(heightmap->Range.High)},
        };
    }
    if (settings.LandCover) {
        nlohmann::json landCover = nlohmann::json::object();
        for (const tLandscapeStepTime& step : landscape.StepTimes)
            if (IsLandCoverStep(step.Step)) landCover[step.Step] = step.Seconds;
        result["LandCoverSeconds"] = landCover;
    }
    return result;
}

// The landscape as glTF into the set of outputs; returns what to say about
// it once the outputs are written.
std::vector<std::string> WriteLandscapeGltf(AtomicFileSet& written, const std::string& path, tLandscapeMaps maps,
                                            const LandscapeSettings& settings) {
    // The library and the renderer outlive the landscape, which is unlinked
    // before it goes.
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    if (settings.LandCover) renderer.SetMaterialLibrary(&library);
    PlaceTerrainAsProgram(renderer);
    tGLFractalHDS landscape(kProgramLandscapeName);
    struct Unlink {
        tGLFractalHDS& landscape;
        ~Unlink() { landscape.SetTerrainRenderer(nullptr); }
    } unlink{landscape};
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetMaps(std::move(maps));
    GltfDocument document;
    LandscapeGltfOptions options;
    options.GroundMaterialName = settings.MaterialName;
    // The same bytes veldt-assets writes, embedded: the file stands on its own.
    const std::vector<uint8_t> groundPicture = GroundTextureFile().Make();
    options.GroundPicture.assign(groundPicture.begin(), groundPicture.end());
    options.GroundPictureName = kGroundTextureFileName;
    const GltfExportReport report = AddLandscape(document, landscape, renderer, &library, options);
    document.WriteTo(written, path);
    std::vector<std::string> said{GltfWrittenText(path, document, report)};
    said.insert(said.end(), report.Notes.begin(), report.Notes.end());
    return said;
}

// A folder the run makes for its outputs; removed again (if it is still
// empty) unless the run completes.
class MadeFolder {
public:
    // Makes folder unless it exists.
    explicit MadeFolder(const std::filesystem::path& folder) : folder_(folder) {
        // Made and listed at once, so that a signal cannot come between.
        const auto holdOff = HoldOffLeftoverRemoval();
        std::error_code error;
        made_ = std::filesystem::create_directory(folder, error);
        if (error) throw Exception("Cannot write the textures into \"" + folder.string() + "\": " + error.message());
        if (made_) ListFolderMade(folder_);
    }
    ~MadeFolder() {
        if (!made_) return;
        UnlistFolderMade(folder_);
        std::error_code ignored;
        if (!kept_) std::filesystem::remove(folder_, ignored);
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;
    void Keep() { kept_ = true; }

private:
    std::filesystem::path folder_;
    bool made_ = false;
    bool kept_ = false;
};

void Run(const LandscapeSettings& given, const Files& files, const tHeightmapOptions& from) {
    // A heightmap sets the map's size, and its settings leave out the relief's steps.
    std::optional<tHeightmap> heightmap;
    if (!from.File.empty()) heightmap = ReadHeightmap(from.File, from.Read);
    const LandscapeSettings settings = heightmap ? HeightmapLandscapeSettings(given, heightmap->Side) : given;
    ValidateLandscapeSettings(settings);
    if (!settings.LandCover) {
        if (!files.Textures.empty()) throw Exception("--textures needs --land-cover: without it no textures are made");
        if (!files.LightMap.empty()) throw Exception("--light-map needs --land-cover: without it no light map is made");
    }
    std::vector<std::filesystem::path> outputs;
    if (!files.Gltf.empty()) ContainerForPath(files.Gltf);
    for (const std::string& path : {files.Raw, files.Png, files.Json, files.LightMap, files.Gltf}) {
        if (!path.empty()) outputs.push_back(path);
    }
    // The textures' folder is made before anything is written into it.
    std::vector<std::filesystem::path> foldersMade;
    if (!files.Textures.empty()) {
        CheckTextureFolder(files.Textures);
        foldersMade.push_back(files.Textures);
    }
    CheckOutputPaths(outputs, foldersMade);

    tLandscapeBuildOptions options;
    options.ThreadCount = 0;
    // No output is made from the normals: they go as soon as the light map
    // has them, whatever KeepNormals says (it changes no byte written).
    LandscapeSettings build = settings;
    build.KeepNormals = false;
    options.KeepLightMap = !files.LightMap.empty();
    // The glTF embeds the textures through the renderer's library; --textures
    // takes each as soon as it is final.
    options.KeepTextures = settings.LandCover && !files.Gltf.empty();
    if (!files.Primer.empty()) {
        const int side = (1 << settings.Depth) + 1;
        options.Primer = ReadRawHeights(files.Primer, side);
        CheckPrimerHeights(files.Primer, options.Primer);
        CheckSeaBelowRelief(settings, HighestPresetHeight(options.Primer));
    }

    // All outputs or none: a failure writing one removes the others, and the
    // folder made for the textures goes too (after the set's temporaries).
    std::optional<MadeFolder> textureFolder;
    if (!files.Textures.empty()) textureFolder.emplace(files.Textures);
    AtomicFileSet written;
    // Each texture is encoded and written as soon as it is final, on the
    // build's threads (the handler and the set are safe to call so).
    if (!files.Textures.empty()) {
        const std::filesystem::path folder = files.Textures;
        const int n = 1 << settings.Depth;
        const int tiles = n / LandscapeTileSize(n);
        options.TextureFinished = [&written, folder, tiles](int a, int b, const TBitmap24& texture) {
            const std::string name = TileMaterialName(kProgramLandscapeName, a, b, tiles);
            written.Write(folder / (name + ".png"), EncodeBitmapPng(texture));
        };
    }

    ProgressDisplay progress(std::cerr, isatty(STDERR_FILENO) != 0);
    const tBuildHook hook = [&progress, shownTask = ~0u, shownProgress = -1](const tBuildProgress& build) mutable {
        // Called for nearly every cell: the task's name is looked at only
        // when a task starts or its progress moves.
        if (build.TaskSerial() == shownTask && build.Progress() == shownProgress) return;
        shownTask = build.TaskSerial();
        shownProgress = build.Progress();
        progress.Update(build.TaskName(), build.Progress());
    };
    // The relief generator runs before the first message pump; show its step at once.
    if (!heightmap) progress.Update("Landscape generation", 0);
    std::optional<tLandscapeMaps> maps;
    try {
        tRandomStream random;
        maps = heightmap ? BuildHeightmapLandscape(*heightmap, build, random, hook, options)
                         : BuildLandscape(build, random, hook, options);
    } catch (...) {
        progress.Finish(/*completed=*/false);
        throw;
    }
    progress.Finish();
    if (!maps) throw Exception("The landscape build was stopped");
    const tLandscapeMaps& landscape = *maps;

    CheckTileRange(landscape.HeightMap);

    const HeightSpan span = SpanOf(landscape.HeightMap);
    if (!files.Raw.empty()) written.Write(files.Raw, RawHeightBytes(landscape.HeightMap));
    if (!files.Png.empty()) written.Write(files.Png, PngHeightBytes(landscape.HeightMap, span.Min, span.Max));
    if (!files.LightMap.empty()) written.Write(files.LightMap, LightMapPngBytes(landscape.LightMap));
    if (!files.Json.empty())
        written.Write(files.Json, JsonText(Summary(landscape, settings, span, heightmap, from.File)));
    std::vector<std::string> said;
    if (!files.Gltf.empty()) said = WriteLandscapeGltf(written, files.Gltf, std::move(*maps), settings);
    written.Commit();
    for (const std::string& text : said) std::cerr << "veldt-landscape: " << PrintableText(text) << '\n';
    if (textureFolder) textureFolder->Keep();
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    EndOnSignalsWithoutLeftovers("veldt-landscape");
    CLI::App app{
        "Builds Veldtrunner's random landscape and writes its height map.\n"
        "Heights are in map units (128 per height unit). The defaults build the program's own landscape."};
    LandscapeSettings settings;
    Files files;
    tHeightmapOptions from;
    app.add_option("--primer", files.Primer,
                   "Start from the heights of a file in the --raw layout and turn --primer-landscape on: "
                   "cells holding -999 are generated, all others (finite numbers) are kept as fixed points")
        ->type_name("PATH");
    app.add_option("--raw", files.Raw,
                   "Write the heights as little-endian float32, (MapSize+1)^2 values; "
                   "element [x][y] at byte offset (x*(MapSize+1)+y)*4")
        ->type_name("PATH");
    app.add_option("--png", files.Png,
                   "Write the heights as a 16-bit grey PNG of (MapSize+1)^2 pixels, pixel (x, y) = element [x][y]; "
                   "the lowest..highest height written map linearly onto 0..65535")
        ->type_name("PATH");
    app.add_option("--json", files.Json,
                   "Write MapSize, Seed, MinHeight and MaxHeight (the lowest and highest height written), "
                   "HeightRange, the seconds each build step took "
                   "(with --land-cover also LandCoverSeconds, the land-cover steps by name) and the settings as JSON")
        ->type_name("PATH");
    app.add_option("--textures", files.Textures,
                   "With --land-cover: write each tile's ground texture into the folder DIR (made if missing) as a "
                   "24-bit PNG named like the tile's material (RandomLandscape1<a><b>.png; with ten or more tiles "
                   "per side RandomLandscape1_<a>_<b>.png); pixel (px, py) runs along the first map index with px "
                   "and along the second with py")
        ->type_name("DIR");
    app.add_option("--light-map", files.LightMap,
                   "With --land-cover: write the light map as a 16-bit grey PNG of ((MapSize+1)*TextureScale)^2 "
                   "pixels, pixel (x, y) = element [x][y]; light 0..1 maps onto 0..65535")
        ->type_name("PATH");
    app.add_option("--gltf", files.Gltf,
                   "Write the landscape as glTF 2.0 (PATH ending in .glb, binary, or .gltf, JSON with the buffer "
                   "embedded), as the program draws it at full resolution: one node per tile, in the program's "
                   "world coordinates: y is up, one unit is one map cell across (the first map index runs along "
                   "-x, the second along +z) and heights are map units / 128 times MapSize / 128, as drawn. With "
                   "--land-cover each tile's texture is embedded as PNG; without, the tiles share one material "
                   "with the ground texture picture (" +
                       std::string(kGroundTextureFileName) + ") embedded. Standard error says what was written")
        ->type_name("PATH");
    UseLandscapeHelpFormat(app);
    AddLandscapeOptions(app, settings, "Settings of the landscape");
    AddHeightmapOptions(app, from, "--from",
                        "Light and paint this heightmap instead of building the random relief: a grey PNG picture "
                        "(8 or 16 bits) or raw little-endian samples (16-bit in rows of pixels, or 32-bit floats in "
                        "the --raw layout); a map whose sides are not 2^n + 1 is extended by its edges. Only the "
                        "land-cover steps run; the map does not tile unless --cyclic is given");
    CLI11_PARSE(app, argc, argv);

    if (!files.Primer.empty()) settings.PrimerLandscape = true;
    try {
        if (!files.Primer.empty() && !from.File.empty())
            throw Exception("--primer and --from cannot be used together: a heightmap is taken as it stands");
        CheckHeightmapOptions(app, from, "--from", settings);
        Run(settings, files, from);
    } catch (const std::exception& error) {
        std::cerr << "veldt-landscape: " << PrintableText(error.what()) << '\n';
        return 1;
    }
    return 0;
}
