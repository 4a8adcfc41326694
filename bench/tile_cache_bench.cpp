// Costs of the tile cache on its hot paths, against references measured in the
// same run: a cache hit through Request (bucket lookup plus the move to the
// front of the list) against the bare bucket lookup FindCached, and a height
// query through the source against the same query on the tile itself.
//
// Run: ./tile_cache_bench   (compare RequestHit / FindCachedHit, SourceHeightAt / TileHeightAt)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "terrain/GLHeightData.h"

namespace {

constexpr int32_t kTileSize = 32;

// Fills every tile with Int16 samples, as the landscape source does.
class TRampHDS : public THeightDataSource {
public:
    void StartPreparingData(THeightData* tile) override {
        tile->Allocate(THeightSampleType::Int16);
        for (int32_t y = 0; y < tile->Size(); ++y)
            for (int32_t x = 0; x < tile->Size(); ++x)
                tile->Int16Rows()[y][x] = static_cast<int16_t>((tile->Left() + x) - 2 * (tile->Top() + y));
        THeightDataSource::StartPreparingData(tile);
    }
};

// A grid of side x side tiles as the renderer requests them.
struct TCachedGrid {
    explicit TCachedGrid(int32_t side) {
        for (int32_t j = 0; j < side; ++j)
            for (int32_t i = 0; i < side; ++i)
                positions.push_back({i * kTileSize, j * kTileSize});
        for (auto [left, top] : positions) source.Request(left, top, kTileSize + 1, THeightSampleType::Int16);
    }
    TRampHDS source;
    std::vector<std::pair<int32_t, int32_t>> positions;
};

void RequestHit(benchmark::State& state) {
    TCachedGrid grid(static_cast<int32_t>(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        auto [left, top] = grid.positions[k];
        benchmark::DoNotOptimize(grid.source.Request(left, top, kTileSize + 1, THeightSampleType::Int16));
        k = (k + 7) % grid.positions.size();
    }
}

void FindCachedHit(benchmark::State& state) {
    TCachedGrid grid(static_cast<int32_t>(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        auto [left, top] = grid.positions[k];
        benchmark::DoNotOptimize(grid.source.FindCached(left, top, kTileSize + 1, THeightSampleType::Int16));
        k = (k + 7) % grid.positions.size();
    }
}

void SourceHeightAt(benchmark::State& state) {
    TCachedGrid grid(static_cast<int32_t>(state.range(0)));
    // A point in the middle of the grid, as the ground following asks every frame.
    const float at = static_cast<float>(state.range(0) * kTileSize / 2) + 0.37f;
    for (auto _ : state) benchmark::DoNotOptimize(grid.source.HeightAt(at, at, kTileSize + 1));
}

void TileHeightAt(benchmark::State& state) {
    TCachedGrid grid(static_cast<int32_t>(state.range(0)));
    const float at = static_cast<float>(state.range(0) * kTileSize / 2) + 0.37f;
    const int32_t origin = static_cast<int32_t>(state.range(0) / 2) * kTileSize;
    THeightData* tile = grid.source.FindCached(origin, origin, kTileSize + 1, THeightSampleType::Int16);
    for (auto _ : state) benchmark::DoNotOptimize(tile->HeightAt(at - origin, at - origin));
}

}  // namespace

BENCHMARK(RequestHit)->Arg(8)->Arg(16);
BENCHMARK(FindCachedHit)->Arg(8)->Arg(16);
BENCHMARK(SourceHeightAt)->Arg(8)->Arg(16);
BENCHMARK(TileHeightAt)->Arg(8)->Arg(16);

BENCHMARK_MAIN();
