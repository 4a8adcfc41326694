// glTF export against the outputs it stands beside, each pair in one run:
//
//   Landscape/RawPng/Depth10   the landscape's heights as veldt-landscape
//                              --raw and --png write them (bytes, then both
//                              files written atomically)
//   Landscape/Glb/Depth10      the same built landscape as --gltf writes it:
//                              tiles, normals, serialization, atomic write
//   Landscape/Glb/Document/..  of that, the document alone
//   Landscape/Glb/Serialize/.. and its serialization alone (no file)
//   Model/Load/waste.md2       the inspector's load of the character into an
//                              actor, with its animation list
//   Model/Glb/waste.md2        the loaded character's export as GLB: 197 morph
//                              targets, 20 animations, the skin embedded
//
// Report the ratios Glb/RawPng and Model Glb/Load.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "animation/GLActor.h"
#include "base/FileWriting.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingTable.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/GroundTexture.h"
#include "tools/gltf_export/LandscapeGltf.h"
#include "tools/gltf_export/ModelGltf.h"
#include "tools/landscape_tool/HeightExport.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("veldt-gltf-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The program's landscape at depth 10, built once.
struct BuiltLandscape {
    BuiltLandscape() {
        LandscapeSettings settings = ProgramLandscapeSettings();
        settings.Depth = 10;
        PlaceTerrainAsProgram(renderer);
        ApplyLandscapeSettings(settings, source, renderer);
        source.BuildLandscape();
    }
    ~BuiltLandscape() { source.SetTerrainRenderer(nullptr); }
    TGLTerrainRenderer renderer;
    tGLFractalHDS source;
};

BuiltLandscape& Landscape() {
    static BuiltLandscape landscape;
    return landscape;
}

void LandscapeRawPng(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    for (auto _ : state) {
        const HeightSpan span = SpanOf(landscape.source.HeightMap);
        AtomicFileSet files;
        files.Write(Folder() / "land.raw", RawHeightBytes(landscape.source.HeightMap));
        files.Write(Folder() / "land.png", PngHeightBytes(landscape.source.HeightMap, span.Min, span.Max));
        files.Commit();
    }
}

void LandscapeGlb(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    LandscapeGltfOptions options;
    options.GroundMaterialName = "Sorn";
    options.GroundPicture = kGroundTextureFileName;
    for (auto _ : state) {
        GltfDocument document;
        AddLandscape(document, landscape.source, landscape.renderer, &library, options);
        AtomicFileSet files;
        files.Write(Folder() / "land.glb", document.Serialize(GltfContainer::Binary));
        files.Commit();
    }
}

// The export's parts: the document alone, and its serialization alone.
void LandscapeDocument(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    LandscapeGltfOptions options;
    for (auto _ : state) {
        GltfDocument document;
        AddLandscape(document, landscape.source, landscape.renderer, &library, options);
        benchmark::DoNotOptimize(document.Model().buffers[0].data.data());
    }
}

void LandscapeSerialize(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    LandscapeGltfOptions options;
    GltfDocument document;
    AddLandscape(document, landscape.source, landscape.renderer, &library, options);
    for (auto _ : state) benchmark::DoNotOptimize(document.Serialize(GltfContainer::Binary));
}

// The character's files, written once.
std::filesystem::path CharacterFile(const DataFile& file) {
    const std::filesystem::path path = Folder() / file.FileName;
    if (!std::filesystem::exists(path)) WriteDataFile(Folder(), file.FileName, file.Make());
    return path;
}

std::unique_ptr<TGLActor> LoadCharacter() {
    auto actor = std::make_unique<TGLActor>();
    actor->LoadFromFile(CharacterFile(CharacterModelFile()).string());
    actor->Animations().LoadFromFile(CharacterFile(AnimationListFile()).string());
    return actor;
}

void ModelLoad(benchmark::State& state) {
    LoadCharacter();  // the files are made before the timing
    for (auto _ : state) benchmark::DoNotOptimize(LoadCharacter());
}

void ModelGlb(benchmark::State& state) {
    const std::unique_ptr<TGLActor> actor = LoadCharacter();
    ModelGltfOptions options;
    options.Name = "waste";
    options.Skin = CharacterFile(CharacterSkinFile());
    for (auto _ : state) {
        GltfDocument document;
        AddModel(document, *actor, nullptr, &actor->Animations(), options);
        WriteFileAtomically(Folder() / "waste.glb", document.Serialize(GltfContainer::Binary));
    }
}

}  // namespace

BENCHMARK(LandscapeRawPng)->Name("Landscape/RawPng/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeGlb)->Name("Landscape/Glb/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeDocument)->Name("Landscape/Glb/Document/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeSerialize)->Name("Landscape/Glb/Serialize/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelLoad)->Name("Model/Load/waste.md2")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelGlb)->Name("Model/Glb/waste.md2")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
