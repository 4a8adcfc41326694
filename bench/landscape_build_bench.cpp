// Times each step of the landscape build at Depth 7 (the program's map) and
// Depth 10, and the whole build with and without a message-pump hook; and the
// land-cover steps (normals, light map without and with shadows, smoothing,
// textures) at Depth 7 and 9 with TextureScale 4, as the program's
// --land-cover builds them.
//
// Compare the figures within one run: the Build/CountingHook against
// Build/NoHook rows give the cost of calling the host between cells. Among
// the LandCover rows, LightMap/Smoothing minus LightMap/Diffuse is the
// smoothing alone, LightMap/Shadows minus LightMap/Diffuse the shadows alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "landscape/GLRandomHDS.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// A landscape set up as the program sets it up, at the given depth.
struct Landscape {
    explicit Landscape(int depth)
    {
        source.SetTerrainRenderer(&renderer);
        source.SetMaterialName("Sorn");
        source.SetTextureScale(4);
        source.SetLandCover(false);
        source.SetSea(true);
        source.SetAmplitude(30);
        source.SetSeaLevel(-15);
        source.SetDepth(depth);
        source.SetCyclic(true);
        source.SetShadows(true);
        source.SetLighting(true);
        source.SetLightDirection(VectorMake(1, 0.5f, 1, 0));
        source.SetKeepNormals(true);
        source.SetSeed(0);
        source.SetTerraceCount(8);
    }
    TGLTerrainRenderer renderer;
    tGLFractalHDS source;
};

struct Step {
    std::string name;
    std::function<void(tGLFractalHDS&)> run;
};

const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"ClearHeightMap", [](tGLFractalHDS& l) { l.ClearHeightMap(); }},
        {"BuildHeightField",
         [](tGLFractalHDS& l) {
             l.ClearHeightMap();
             l.BuildHeightField();
         }},
        {"ErodeByRain", [](tGLFractalHDS& l) { l.ErodeByRain(); }},
        {"ErodeByLife", [](tGLFractalHDS& l) { l.ErodeByLife(); }},
        {"ErodeBySea", [](tGLFractalHDS& l) { l.ErodeBySea(); }},
        {"BuildTerraces", [](tGLFractalHDS& l) { l.BuildTerraces(); }},
        {"BuildSea", [](tGLFractalHDS& l) { l.BuildSea(); }},
        {"CopyCyclicEdges", [](tGLFractalHDS& l) { l.CopyCyclicEdges(); }},
        {"BuildNormalMap", [](tGLFractalHDS& l) { l.BuildNormalMap(); }},
        {"BuildLightMap", [](tGLFractalHDS& l) { l.BuildLightMap(); }},
        {"FillLightMap", [](tGLFractalHDS& l) { l.FillLightMap(); }},
    };
    return steps;
}

// One step, each time on the same relief: the relief of a full build (with
// its normals for the light map), restored before every run outside the timing.
void RunStep(benchmark::State& state, const Step& step, int depth)
{
    Landscape landscape(depth);
    tGLFractalHDS& source = landscape.source;
    source.BuildLandscape();
    source.BuildNormalMap();
    const tMapOfSingle relief = source.HeightMap;
    for (auto _ : state) {
        state.PauseTiming();
        source.HeightMap = relief;
        state.ResumeTiming();
        step.run(source);
        benchmark::ClobberMemory();
    }
    const int64_t side = (1 << depth) + 1;
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The whole build, with no hook or with a hook that only counts its calls.
void RunBuild(benchmark::State& state, bool withHook, int depth)
{
    Landscape landscape(depth);
    long calls = 0;
    if (withHook) landscape.source.OnProcessMessages = [&calls](tGLCustomRandomHDS*) { ++calls; };
    for (auto _ : state) {
        landscape.source.BuildLandscape();
        benchmark::DoNotOptimize(calls);
    }
    if (withHook) state.counters["hook_calls_per_build"] = static_cast<double>(calls) / state.iterations();
}

// The land-cover steps on the relief of a full build with land cover; the
// textures go to a material library, as in the program.
struct LandCoverStep {
    std::string name;
    bool shadows;
    bool smoothing;
    std::function<void(tGLFractalHDS&)> run;
};

const std::vector<LandCoverStep>& LandCoverSteps()
{
    static const std::vector<LandCoverStep> steps = {
        {"BuildNormalMap", false, false, [](tGLFractalHDS& l) { l.BuildNormalMap(); }},
        {"LightMap/Diffuse", false, false, [](tGLFractalHDS& l) { l.BuildLightMap(); }},
        {"LightMap/Shadows", true, false, [](tGLFractalHDS& l) { l.BuildLightMap(); }},
        {"LightMap/Smoothing", false, true, [](tGLFractalHDS& l) { l.BuildLightMap(); }},
        {"BuildTextures", true, true, [](tGLFractalHDS& l) { l.BuildTextures(); }},
    };
    return steps;
}

void RunLandCoverStep(benchmark::State& state, const LandCoverStep& step, int depth)
{
    Landscape landscape(depth);
    TGLMaterialLibrary library;
    landscape.renderer.SetMaterialLibrary(&library);
    tGLFractalHDS& source = landscape.source;
    source.SetLandCover(true);
    source.SetShadows(step.shadows);
    source.SetLightSmoothing(step.smoothing);
    source.BuildLandscape();
    source.BuildNormalMap();
    source.BuildLightMap();  // the textures need it; the light-map rows make their own
    for (auto _ : state) {
        step.run(source);
        benchmark::ClobberMemory();
    }
    const int64_t side = (int64_t{1} << depth) * 4;
    state.SetItemsProcessed(state.iterations() * side * side);
    landscape.renderer.SetMaterialLibrary(nullptr);
}

// The whole build with land cover, with no hook or with a counting hook.
void RunLandCoverBuild(benchmark::State& state, bool withHook, int depth)
{
    Landscape landscape(depth);
    TGLMaterialLibrary library;
    landscape.renderer.SetMaterialLibrary(&library);
    landscape.source.SetLandCover(true);
    long calls = 0;
    if (withHook) landscape.source.OnProcessMessages = [&calls](tGLCustomRandomHDS*) { ++calls; };
    for (auto _ : state) {
        landscape.source.BuildLandscape();
        benchmark::DoNotOptimize(calls);
    }
    if (withHook) state.counters["hook_calls_per_build"] = static_cast<double>(calls) / state.iterations();
    landscape.renderer.SetMaterialLibrary(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    for (int depth : {7, 10}) {
        for (const Step& step : Steps()) {
            benchmark::RegisterBenchmark(("Step/" + step.name + "/Depth" + std::to_string(depth)).c_str(), RunStep,
                                         step, depth)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (int depth : {7, 10}) {
        for (bool withHook : {false, true}) {
            const std::string name =
                std::string("Build/") + (withHook ? "CountingHook" : "NoHook") + "/Depth" + std::to_string(depth);
            benchmark::RegisterBenchmark(name.c_str(), RunBuild, withHook, depth)->Unit(benchmark::kMillisecond);
        }
    }
    for (int depth : {7, 9}) {
        for (const LandCoverStep& step : LandCoverSteps()) {
            benchmark::RegisterBenchmark(("LandCover/" + step.name + "/Depth" + std::to_string(depth)).c_str(),
                                         RunLandCoverStep, step, depth)
                ->Unit(benchmark::kMillisecond);
        }
        for (bool withHook : {false, true}) {
            const std::string name = std::string("LandCover/Build/") + (withHook ? "CountingHook" : "NoHook") +
                                     "/Depth" + std::to_string(depth);
            benchmark::RegisterBenchmark(name.c_str(), RunLandCoverBuild, withHook, depth)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
