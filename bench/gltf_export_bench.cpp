// glTF export against the outputs it stands beside, each pair in one run:
//
//   Landscape/RawPng/Depth10   the landscape's heights as veldt-landscape
//                              --raw and --png write them (bytes, then both
//                              files written atomically)
//   Landscape/Glb/Depth10      the same built landscape as --gltf writes it:
//                              tiles, normals, serialization, atomic write
//   Landscape/Glb/Document/..  of that, the document alone
//   Landscape/Glb/Serialize/.. and its serialization alone (no file)
//   Landscape/GlbAgainstRawPng/Depth10
//                              the two in turn, the fastest of each kept, so
//                              that what else the machine does slows both
//                              alike; counters raw_png_ms, glb_ms, glb_mb and
//                              glb_vs_raw_png (the issue asks at most 1.5)
//   Model/Load/waste.md2       the inspector's load of the character into an
//                              actor, with its animation list
//   Model/Glb/waste.md2        the loaded character's export as GLB: 197 morph
//                              targets, 20 animations, the skin embedded
//   Model/Glb/Document/..      of that, the document alone
//   Model/Glb/Serialize/..     and its serialization alone (no file)
//   Model/GlbAgainstLoad/waste.md2
//                              the two in turn as above; counter glb_vs_load
//                              (the issue asks under 5)
//
// Run: ./gltf_export_bench --benchmark_filter=Against

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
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
        tRandomStream random;
        BuildAndShowLandscape(settings, random, source, renderer);
    }
    ~BuiltLandscape() { source.SetTerrainRenderer(nullptr); }
    TGLTerrainRenderer renderer;
    tGLFractalHDS source{kProgramLandscapeName};
};

BuiltLandscape& Landscape() {
    static BuiltLandscape landscape;
    return landscape;
}

void WriteRawPng(BuiltLandscape& landscape) {
    const HeightSpan span = SpanOf(landscape.source.Maps().HeightMap);
    AtomicFileSet files;
    files.Write(Folder() / "land.raw", RawHeightBytes(landscape.source.Maps().HeightMap));
    files.Write(Folder() / "land.png", PngHeightBytes(landscape.source.Maps().HeightMap, span.Min, span.Max));
    files.Commit();
}

LandscapeGltfOptions ProgramGltfOptions() {
    LandscapeGltfOptions options;
    options.GroundMaterialName = "Sorn";
    static const std::vector<uint8_t> picture = GroundTextureFile().Make();
    options.GroundPicture.assign(picture.begin(), picture.end());
    options.GroundPictureName = kGroundTextureFileName;
    return options;
}

void WriteGlb(BuiltLandscape& landscape, TGLMaterialLibrary& library) {
    GltfDocument document;
    AddLandscape(document, landscape.source, landscape.renderer, &library, ProgramGltfOptions());
    AtomicFileSet files;
    document.WriteTo(files, Folder() / "land.glb");
    files.Commit();
}

void LandscapeRawPng(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    for (auto _ : state) WriteRawPng(landscape);
}

void LandscapeGlb(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    for (auto _ : state) WriteGlb(landscape, library);
}

// The export's parts: the document alone, and its serialization alone.
void LandscapeDocument(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    LandscapeGltfOptions options;
    for (auto _ : state) {
        GltfDocument document;
        AddLandscape(document, landscape.source, landscape.renderer, &library, options);
        benchmark::DoNotOptimize(document.Model().accessors.data());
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

// Milliseconds of one call.
template <typename Call>
double Milliseconds(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs reference and measured in turn, rounds times, and reports the fastest
// run of each and their ratio under the given counter names.
template <typename Reference, typename Measured>
void RunAgainst(benchmark::State& state, Reference reference, Measured measured, const std::string& referenceName,
                const std::string& measuredName, int rounds) {
    double fastestReference = std::numeric_limits<double>::max();
    double fastestMeasured = std::numeric_limits<double>::max();
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            fastestReference = std::min(fastestReference, Milliseconds(reference));
            fastestMeasured = std::min(fastestMeasured, Milliseconds(measured));
        }
    }
    state.counters[referenceName + "_ms"] = fastestReference;
    state.counters[measuredName + "_ms"] = fastestMeasured;
    state.counters[measuredName + "_vs_" + referenceName] = fastestMeasured / fastestReference;
}

void LandscapeGlbAgainstRawPng(benchmark::State& state) {
    BuiltLandscape& landscape = Landscape();
    TGLMaterialLibrary library;
    RunAgainst(
        state, [&] { WriteRawPng(landscape); }, [&] { WriteGlb(landscape, library); }, "raw_png", "glb", 10);
    state.counters["glb_mb"] = static_cast<double>(std::filesystem::file_size(Folder() / "land.glb")) / 1e6;
    state.counters["raw_png_mb"] = static_cast<double>(std::filesystem::file_size(Folder() / "land.raw") +
                                                       std::filesystem::file_size(Folder() / "land.png")) /
                                   1e6;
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

void AddCharacter(GltfDocument& document, const TGLActor& actor) {
    ModelGltfOptions options;
    options.Name = "waste";
    options.Skin = CharacterFile(CharacterSkinFile());
    AddModel(document, actor, nullptr, &actor.Animations(), options);
}

void WriteModelGlb(const TGLActor& actor) {
    GltfDocument document;
    AddCharacter(document, actor);
    document.WriteTo(Folder() / "waste.glb");
}

void ModelGlb(benchmark::State& state) {
    const std::unique_ptr<TGLActor> actor = LoadCharacter();
    for (auto _ : state) WriteModelGlb(*actor);
}

void ModelDocument(benchmark::State& state) {
    const std::unique_ptr<TGLActor> actor = LoadCharacter();
    for (auto _ : state) {
        GltfDocument document;
        AddCharacter(document, *actor);
        benchmark::DoNotOptimize(document.Model().accessors.data());
    }
}

void ModelSerialize(benchmark::State& state) {
    const std::unique_ptr<TGLActor> actor = LoadCharacter();
    GltfDocument document;
    AddCharacter(document, *actor);
    for (auto _ : state) benchmark::DoNotOptimize(document.Serialize(GltfContainer::Binary));
}

void ModelGlbAgainstLoad(benchmark::State& state) {
    const std::unique_ptr<TGLActor> actor = LoadCharacter();
    RunAgainst(
        state, [] { benchmark::DoNotOptimize(LoadCharacter()); }, [&] { WriteModelGlb(*actor); }, "load", "glb", 20);
}

}  // namespace

BENCHMARK(LandscapeRawPng)->Name("Landscape/RawPng/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeGlb)->Name("Landscape/Glb/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeDocument)->Name("Landscape/Glb/Document/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeSerialize)->Name("Landscape/Glb/Serialize/Depth10")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelLoad)->Name("Model/Load/waste.md2")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelGlb)->Name("Model/Glb/waste.md2")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelDocument)->Name("Model/Glb/Document/waste.md2")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelSerialize)->Name("Model/Glb/Serialize/waste.md2")->Unit(benchmark::kMillisecond);
BENCHMARK(LandscapeGlbAgainstRawPng)
    ->Name("Landscape/GlbAgainstRawPng/Depth10")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ModelGlbAgainstLoad)->Name("Model/GlbAgainstLoad/waste.md2")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
