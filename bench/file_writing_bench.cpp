// Times staging many outputs in one AtomicFileSet, as veldt-landscape stages
// one texture per tile: the cost per file must not grow with the number of
// files staged before it.
//
//   Stage/<files>   stages that many small files and commits them; compare
//                   the time per file (items_per_second) of 256 and 4096
//
// Run: ./file_writing_bench   (writes into a fresh folder of the system's temporary folder)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/FileWriting.h"

namespace fs = std::filesystem;

namespace {

void Stage(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("file_writing_bench." + std::to_string(getpid()));
    const std::string bytes(1024, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directory(folder);
        state.ResumeTiming();
        AtomicFileSet set;
        for (int i = 0; i < files; ++i) set.Write(folder / ("tile" + std::to_string(i) + ".png"), bytes);
        set.Commit();
    }
    fs::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * files);
}

}  // namespace

BENCHMARK(Stage)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
