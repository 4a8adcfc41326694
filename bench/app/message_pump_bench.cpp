// The landscape build with the program's message pump against no pump, and
// against a pump that processes the window's events at every call; and the
// build with land cover (--land-cover) at Depth 9, whose texture painting
// calls the pump five times per texel.
//
// While the build runs the window has events pending all the time (a
// zero-interval timer stands in for them). The program's pump is reached as
// the window reaches it, through the services' hook. Compare the rows within
// one run: ProgramPump / NoPump is what the pump costs the build;
// EveryCallPump / NoPump is what handling the events at every cell would cost.

#include "app/EventPump.h"
#include "app/VeldtrunnerWindow.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTimer>

#include <functional>
#include <string>

namespace {

enum class Pump { None, Program, EveryCall };

void BuildWithPump(benchmark::State& state, Pump pump, int depth, bool landCover, int threads = 0) {
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS land(kProgramLandscapeName);
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = depth;
    settings.LandCover = landCover;
    tLandscapeBuildOptions options;
    options.ThreadCount = threads;

    long pendingEventsHandled = 0;
    QTimer busy;
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [&pendingEventsHandled] { ++pendingEventsHandled; });
    busy.start();

    TEventPump programPump;
    const std::function<void()> servicesPump = [&programPump] { programPump(); };
    tBuildHook hook;
    if (pump == Pump::Program) hook = [servicesPump](const tBuildProgress&) { servicesPump(); };
    else if (pump == Pump::EveryCall) hook = [](const tBuildProgress&) { QCoreApplication::processEvents(); };

    for (auto _ : state) {
        tRandomStream random;
        BuildAndShowLandscape(settings, random, land, renderer, hook, options);
    }

    state.counters["events_per_build"] = static_cast<double>(pendingEventsHandled) / state.iterations();
    land.SetTerrainRenderer(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::pair<const char*, Pump> pumps[] = {
        {"NoPump", Pump::None}, {"ProgramPump", Pump::Program}, {"EveryCallPump", Pump::EveryCall}};
    for (int depth : {7, 10}) {
        for (const auto& [name, pump] : pumps) {
            const std::string title = std::string("BuildLandscape/") + name + "/Depth" + std::to_string(depth);
            benchmark::RegisterBenchmark(title.c_str(), BuildWithPump, pump, depth, false, 0)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Handling events at each of the painting's pump calls would take minutes: not measured.
    for (const auto& [name, pump] : {pumps[0], pumps[1]}) {
        const std::string title = std::string("BuildLandscape/LandCover/") + name + "/Depth9";
        benchmark::RegisterBenchmark(title.c_str(), BuildWithPump, pump, 9, true, 0)->Unit(benchmark::kMillisecond);
        // On one thread the pump's own cost is not hidden among the workers' time.
        benchmark::RegisterBenchmark((title + "/OneThread").c_str(), BuildWithPump, pump, 9, true, 1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
