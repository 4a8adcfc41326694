// Times the landscape build: each step on the relief exactly as a real build
// hands it over, and the whole build on one thread and on every core.
//
//   Step/<step>/Depth<d>               one step; before every run (outside the
//                                      timing) the maps and the random state are
//                                      put back as the build had them before it
//   Build/Depth<d>/LandCover<c>/Threads<t>
//                                      the whole build; Threads0 is every core
//                                      and Threads1 the reference of the same run
//   Erosion/<walk>/Depth<d>            the rain erosion of a real build, Current
//                                      against Reference, a copy of the walk as
//                                      it was; compare items_per_second (walk
//                                      steps a second) at depth 9 and 11
//   Erosion/Alternating/Depth<d>       both walks in turn, round by round:
//                                      walk_speedup, from the fastest round of
//                                      each, holds on a machine changing speed
//   Build/Hook<h>/Depth7               the program's build with no message pump
//                                      and with one that only counts its calls
//   LandCover/<part>/Depth<d>          the land-cover steps at depth 7 (and 9):
//                                      LightMap/Smoothing minus LightMap/Diffuse
//                                      is the smoothing alone, LightMap/Shadows
//                                      minus LightMap/Diffuse the shadows alone
//   LandCover/Build/Hook<h>/Depth<d>   the build with land cover, no pump or a
//                                      counting one
//
// The plain run (depth 7) takes under a minute. --depth10 adds the steps and
// the builds at depth 10 and the land-cover steps at depth 9; --depth12 adds
// the build at depth 12, which takes minutes.
//
// Erosion/*/Depth11 runs only with --depth10.
//
// Run: ./landscape_build_bench [--depth10] [--depth12]
//      (compare Threads1 / Threads0 of the same step, depth and land cover)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/LandscapeSteps.h"
#include "terrain/GLHeightData.h"

namespace {

// The program's settings at the given depth, with or without land cover.
LandscapeSettings Settings(int depth, bool landCover) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = depth;
    settings.LandCover = landCover;
    return settings;
}

// What a step works on: the maps, the relief's range and the random stream.
struct Maps {
    LandscapeSettings settings;
    tMapOfSingle heights;
    tMapOfVector normals;
    tMapOfSingle light;
    tReliefRange relief;
    tRandomStream random;
    int threads = 0;
    tBuildProgress progress;

    int MapSize() const { return (1 << settings.Depth); }
    TAffineVector Scale() const { return {1, 1, static_cast<float>(MapSize() / 128.0)}; }
    float SeaLevel() const { return settings.SeaLevel * kMapUnitsPerHeightUnit; }
};

// The light map as the build makes it from the normals.
void LightMapStep(Maps& m) {
    const LandscapeSettings& s = m.settings;
    m.light =
        SpreadCellLight(DiffuseLight(m.normals, s.LightDirection, m.threads, m.progress), s.TextureScale, m.threads);
    if (s.Shadows)
        CastShadows(m.light, m.heights, s.Cyclic, s.LightDirection, m.Scale(), s.TextureScale, m.threads, m.progress);
    if (s.LightSmoothing) SmoothLightMap(m.light, s.TextureScale, m.threads, m.progress);
}

void TexturesStep(Maps& m) {
    const LandscapeSettings& s = m.settings;
    tLandCoverInput input;
    input.Heights = &m.heights;
    input.Cyclic = s.Cyclic;
    input.Normals = &m.normals;
    input.LightMap = &m.light;
    input.TileSize = LandscapeTileSize(m.MapSize());
    input.TextureScale = s.TextureScale;
    input.LightColor = s.LightColor;
    input.AmbientLight = s.AmbientLight;
    input.SeaLevel = s.SeaLevel;
    input.Threads = m.threads;
    benchmark::DoNotOptimize(PaintLandCover(input, m.random, m.progress));
}

struct Step {
    std::string name;
    std::function<void(Maps&)> run;
};

// The steps of the program's build with land cover, in the build's order.
const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"ClearHeightMap",
         [](Maps& m) {
             if (m.heights.Side() == m.MapSize() + 1) {
                 std::fill(m.heights.Cells().begin(), m.heights.Cells().end(), EmptyHeight);
             } else {
                 m.heights = tMapOfSingle(m.MapSize() + 1, EmptyHeight);
             }
         }},
        {"BuildHeightField",
         [](Maps& m) {
             const LandscapeSettings& s = m.settings;
             GenerateFractalHeights(s.Depth, s.Seed, s.Amplitude, m.heights, s.Cyclic, s.Roughness, m.relief.MinHeight,
                                    m.relief.MaxHeight, m.random);
             m.relief.HeightRange = m.relief.MaxHeight - m.relief.MinHeight;
         }},
        {"ErodeByRain",
         [](Maps& m) {
             ErodeByRain(m.heights, m.settings.Cyclic, m.relief, m.SeaLevel(), m.settings.RainErosionRate,
                         m.settings.RainDepositRate, m.progress);
         }},
        {"ErodeByLife",
         [](Maps& m) { ErodeByLife(m.heights, m.settings.Cyclic, m.settings.LifeCentreWeight, m.progress); }},
        {"BuildSea",
         [](Maps& m) { BuildSea(m.heights, m.SeaLevel(), m.settings.SeaTransparency * kMapUnitsPerHeightUnit); }},
        {"CopyCyclicEdges", [](Maps& m) { CopyCyclicEdges(m.heights); }},
        {"BuildNormalMap",
         [](Maps& m) { m.normals = BuildNormalMap(m.heights, m.settings.Cyclic, m.Scale(), m.threads, m.progress); }},
        {"BuildLightMap", LightMapStep},
        {"BuildTextures", TexturesStep},
    };
    return steps;
}

// The state before every step of one real build, made once per depth.
const std::vector<Maps>& HandOvers(int depth) {
    static std::vector<std::pair<int, std::unique_ptr<std::vector<Maps>>>> made;
    for (const auto& [d, snapshots] : made)
        if (d == depth) return *snapshots;
    Maps maps;
    maps.settings = Settings(depth, true);
    maps.heights = tMapOfSingle(maps.MapSize() + 1, EmptyHeight);  // as the map is made for the build
    auto snapshots = std::make_unique<std::vector<Maps>>();
    for (const Step& step : Steps()) {
        snapshots->push_back(maps);
        step.run(maps);
    }
    made.emplace_back(depth, std::move(snapshots));
    return *made.back().second;
}

void RunStep(benchmark::State& state, size_t index, int depth, int threads) {
    const Maps& before = HandOvers(depth)[index];
    Maps maps;
    for (auto _ : state) {
        state.PauseTiming();
        maps = before;
        maps.threads = threads;
        state.ResumeTiming();
        Steps()[index].run(maps);
        benchmark::ClobberMemory();
    }
    const int64_t side = (int64_t{1} << depth) + 1;
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The rain erosion as it was before its walk was rewritten: the reference of
// Erosion/*. Counts the walk's steps (one per neighbour choice). Its start is
// aligned to a cache line, so that its loops lie alike in every build and
// the yardstick does not move with the code around it.
[[gnu::aligned(64)]] int64_t ReferenceErodeByRain(Maps& l) {
    int64_t walkSteps = 0;
    if (!(l.relief.HeightRange > 0) || !std::isfinite(l.relief.HeightRange)) return walkSteps;
    tMapOfSingle& HeightMap = l.heights;
    const float seaLevel = l.SeaLevel();
    const int n = l.MapSize();
    const double erosion = 0.001 * l.settings.RainErosionRate * l.relief.HeightRange;
    const double deposit = 0.001 * l.settings.RainDepositRate * l.relief.HeightRange;
    const double minHeight = l.relief.MinHeight;
    const double heightRange = l.relief.HeightRange;
    auto normalised = [minHeight, heightRange](float h) {
        return static_cast<float>((static_cast<double>(h) - minHeight) / heightRange * 1000);
    };
    const size_t side = static_cast<size_t>(n);
    std::vector<float> normal(side * side);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            normal[static_cast<size_t>(x) * side + static_cast<size_t>(y)] = normalised(HeightMap[x][y]);
    }
    auto wrap = [n](int v) { return v < 0 ? v + n : (v >= n ? v - n : v); };
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            l.progress.Pump();
            int cx = x, cy = y;
            float ch = normalised(BoundedHeight(HeightMap, l.settings.Cyclic, cx, cy));
            int steps = 0;
            int back = -1;
            while (HeightMap[cx][cy] > seaLevel) {
                ++walkSteps;
                float best = 2147483648.0f;
                int bx = -1, by = -1, bk = -1;
                float bh = 0;
                for (int k = 0; k < 8; ++k) {
                    if (k == back) continue;
                    const int nx = wrap(cx + Neighbours[k].dx);
                    const int ny = wrap(cy + Neighbours[k].dy);
                    const float nh = normal[static_cast<size_t>(nx) * side + static_cast<size_t>(ny)];
                    const float slope = static_cast<float>((static_cast<double>(nh) - ch) * Neighbours[k].weight);
                    if (slope < best) {
                        best = slope;
                        bx = nx;
                        by = ny;
                        bh = nh;
                        bk = k;
                    }
                }
                if (bk < 0) break;
                if (HeightMap[bx][by] <= seaLevel) break;
                float& here = HeightMap[cx][cy];
                if (bh < ch) {
                    here = static_cast<float>(here - erosion);
                } else {
                    here = static_cast<float>(here +
                                              std::min(static_cast<double>(HeightMap[bx][by]) - here, deposit * steps));
                }
                if (cx < n && cy < n)
                    normal[static_cast<size_t>(cx) * side + static_cast<size_t>(cy)] = normalised(here);
                if (!(bh < ch)) break;
                cx = bx;
                cy = by;
                ch = bh;
                back = (bk + 4) % 8;
                ++steps;
            }
        }
    }
    return walkSteps;
}

// The relief as a real build at the given depth hands it to the rain
// (without land cover, whose maps a snapshot need not hold).
Maps ReliefBeforeRain(int depth) {
    Maps maps;
    maps.settings = Settings(depth, false);
    maps.threads = 1;
    Steps()[0].run(maps);
    Steps()[1].run(maps);
    return maps;
}

void CurrentErodeByRain(Maps& m) { Steps()[2].run(m); }

// The rain erosion of a real build at the given depth, today's walk or the
// reference; items are walk steps, so items_per_second compares the cost of
// one step. Both must leave the same heights: the run fails if they do not.
void RunErosion(benchmark::State& state, int depth, bool reference) {
    const Maps before = ReliefBeforeRain(depth);
    Maps maps;
    int64_t walkSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        maps = before;
        state.ResumeTiming();
        if (reference) {
            walkSteps = ReferenceErodeByRain(maps);
        } else {
            CurrentErodeByRain(maps);
        }
        benchmark::ClobberMemory();
    }
    // Today's walk does not count its steps: the reference counts the same walk.
    if (!reference) {
        maps = before;
        CurrentErodeByRain(maps);
        const tMapOfSingle walked = maps.heights;
        maps = before;
        walkSteps = ReferenceErodeByRain(maps);
        if (maps.heights != walked) state.SkipWithError("the walk and its reference differ");
    }
    state.SetItemsProcessed(state.iterations() * walkSteps);
    state.counters["walk_steps"] = static_cast<double>(walkSteps);
}

// The reference and today's walk in turn, a round of each per iteration, so
// that a machine whose speed changes from minute to minute slows both alike.
// walk_speedup is the reference's fastest round over today's fastest: both
// walk the same steps, so it is the speed-up of a walk step.
void RunErosionAlternating(benchmark::State& state, int depth) {
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const Maps before = ReliefBeforeRain(depth);
    Maps maps;
    Milliseconds fastestReference = std::chrono::hours(1);
    Milliseconds fastestCurrent = fastestReference;
    for (auto _ : state) {
        maps = before;
        Clock::time_point start = Clock::now();
        ReferenceErodeByRain(maps);
        fastestReference = std::min<Milliseconds>(fastestReference, Clock::now() - start);
        maps = before;
        start = Clock::now();
        CurrentErodeByRain(maps);
        fastestCurrent = std::min<Milliseconds>(fastestCurrent, Clock::now() - start);
    }
    state.counters["reference_ms"] = fastestReference.count();
    state.counters["current_ms"] = fastestCurrent.count();
    state.counters["walk_speedup"] = fastestReference / fastestCurrent;
}

void RunBuild(benchmark::State& state, int depth, bool landCover, int threads) {
    const LandscapeSettings settings = Settings(depth, landCover);
    tLandscapeBuildOptions options;
    options.ThreadCount = threads;
    for (auto _ : state) {
        tRandomStream random;
        benchmark::DoNotOptimize(BuildLandscape(settings, random, {}, options));
    }
}

// The build with no hook or with a counting hook.
void RunHooked(benchmark::State& state, bool withHook, int depth, bool landCover) {
    const LandscapeSettings settings = Settings(depth, landCover);
    long calls = 0;
    tBuildHook hook;
    if (withHook) hook = [&calls](const tBuildProgress&) { ++calls; };
    for (auto _ : state) {
        tRandomStream random;
        benchmark::DoNotOptimize(BuildLandscape(settings, random, hook));
        benchmark::DoNotOptimize(calls);
    }
    if (withHook) state.counters["hook_calls_per_build"] = static_cast<double>(calls) / state.iterations();
}

void RunHook(benchmark::State& state, bool withHook) { RunHooked(state, withHook, 7, false); }

// The land-cover steps on the relief of a full build with land cover.
struct LandCoverStep {
    std::string name;
    bool shadows;
    bool smoothing;
    std::function<void(Maps&)> run;
};

const std::vector<LandCoverStep>& LandCoverSteps() {
    static const std::vector<LandCoverStep> steps = {
        {"BuildNormalMap", false, false, Steps()[6].run}, {"LightMap/Diffuse", false, false, LightMapStep},
        {"LightMap/Shadows", true, false, LightMapStep},  {"LightMap/Smoothing", false, true, LightMapStep},
        {"BuildTextures", true, true, TexturesStep},
    };
    return steps;
}

void RunLandCoverStep(benchmark::State& state, const LandCoverStep& step, int depth) {
    LandscapeSettings settings = Settings(depth, true);
    settings.Shadows = step.shadows;
    settings.LightSmoothing = step.smoothing;
    settings.KeepNormals = true;
    tRandomStream random;
    tLandscapeBuildOptions options;
    options.KeepLightMap = true;
    tLandscapeMaps built = *BuildLandscape(settings, random, {}, options);
    Maps maps;
    maps.settings = settings;
    maps.heights = std::move(built.HeightMap);
    maps.normals = std::move(built.NormalMap);
    maps.light = std::move(built.LightMap);
    maps.random = random;
    for (auto _ : state) {
        step.run(maps);
        benchmark::ClobberMemory();
    }
    const int64_t side = (int64_t{1} << depth) * 4;
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The whole build with land cover, with no hook or with a counting hook.
void RunLandCoverBuild(benchmark::State& state, bool withHook, int depth) { RunHooked(state, withHook, depth, true); }

}  // namespace

// Takes the switch name out of argv; true if it was there.
bool TakeSwitch(int& argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

int main(int argc, char** argv) {
    const bool depth10 = TakeSwitch(argc, argv, "--depth10");
    const bool depth12 = TakeSwitch(argc, argv, "--depth12");
    // Fixed run counts keep the run short: depth 7 alone within a minute.
    // Steps of the parallel kind run on one thread and on every core.
    std::vector<int> stepDepths = {7};
    if (depth10) stepDepths.push_back(10);
    for (int depth : stepDepths) {
        const int iterations = depth == 7 ? 10 : 1;
        for (size_t k = 0; k < Steps().size(); ++k) {
            const std::string& name = Steps()[k].name;
            const bool parallel = name == "BuildNormalMap" || name == "BuildLightMap" || name == "BuildTextures";
            for (int threads : parallel ? std::vector<int>{1, 0} : std::vector<int>{0}) {
                std::string title = "Step/" + name + "/Depth" + std::to_string(depth);
                if (parallel) title += "/Threads" + std::to_string(threads);
                benchmark::RegisterBenchmark(title.c_str(), RunStep, k, depth, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations)
                    ->UseRealTime();
            }
        }
    }
    std::vector<int> erosionDepths = {9};
    if (depth10) erosionDepths.push_back(11);
    for (int depth : erosionDepths) {
        for (bool reference : {true, false}) {
            const std::string name =
                std::string("Erosion/") + (reference ? "Reference" : "Current") + "/Depth" + std::to_string(depth);
            benchmark::RegisterBenchmark(name.c_str(), RunErosion, depth, reference)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(depth == 9 ? 5 : 2);
        }
        benchmark::RegisterBenchmark(("Erosion/Alternating/Depth" + std::to_string(depth)).c_str(),
                                     RunErosionAlternating, depth)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(depth == 9 ? 10 : 4);
    }
    std::vector<int> depths = {7};
    if (depth10) depths.push_back(10);
    if (depth12) depths.push_back(12);
    for (int depth : depths) {
        for (bool landCover : {false, true}) {
            if (depth == 12 && landCover) continue;  // a light map of over a gigabyte
            for (int threads : {1, 0}) {
                const std::string name = "Build/Depth" + std::to_string(depth) + "/LandCover" +
                                         std::to_string(landCover) + "/Threads" + std::to_string(threads);
                benchmark::RegisterBenchmark(name.c_str(), RunBuild, depth, landCover, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(depth == 7 ? 5 : 1)
                    ->UseRealTime();
            }
        }
    }
    for (bool withHook : {false, true}) {
        benchmark::RegisterBenchmark(withHook ? "Build/Hook1/Depth7" : "Build/Hook0/Depth7", RunHook, withHook)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->UseRealTime();
    }
    std::vector<int> landCoverDepths = {7};
    if (depth10) landCoverDepths.push_back(9);
    for (int depth : landCoverDepths) {
        for (const LandCoverStep& step : LandCoverSteps()) {
            benchmark::RegisterBenchmark(("LandCover/" + step.name + "/Depth" + std::to_string(depth)).c_str(),
                                         RunLandCoverStep, step, depth)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(depth == 7 ? 3 : 1)
                ->UseRealTime();
        }
        for (bool withHook : {false, true}) {
            const std::string name =
                std::string("LandCover/Build/Hook") + (withHook ? "1" : "0") + "/Depth" + std::to_string(depth);
            benchmark::RegisterBenchmark(name.c_str(), RunLandCoverBuild, withHook, depth)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(depth == 7 ? 3 : 1)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
