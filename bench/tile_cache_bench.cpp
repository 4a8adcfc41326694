// Costs of the tile cache on its hot paths, against references measured in the
// same run: a cache hit through Request (bucket lookup plus the move to the
// front of the list) against the bare bucket lookup FindCached, and a height
// query through the source against the same query on the tile itself.
//
// The argument is the number of tiles cached (a square grid as a renderer
// requests it): a hit should cost the same with 64 and with 1024 tiles.
//
// HitsAgainst64 compares the sizes directly: it times short bursts of hits on
// a cache of 64 tiles and on one of the argument's size in turn and keeps the
// fastest burst of each, so that what else the machine does slows both alike.
// Its counters are the nanoseconds per hit through Request and FindCached for
// both caches and the ratios large / 64 and Request / FindCached.
//
// Run: ./tile_cache_bench   (compare RequestHit / FindCachedHit, SourceHeightAt / TileHeightAt,
//                            and each row with 64 tiles against the same row with 1024;
//                            HitsAgainst64 gives the ratios of one run)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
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

// A grid of side x side tiles as the renderer requests them, for count tiles.
struct TCachedGrid {
    explicit TCachedGrid(int64_t count) {
        const auto side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(count))));
        for (int32_t j = 0; j < side; ++j)
            for (int32_t i = 0; i < side; ++i) positions.push_back({i * kTileSize, j * kTileSize});
        for (auto [left, top] : positions) source.Request(left, top, kTileSize + 1, THeightSampleType::Int16);
        this->side = side;
    }
    int32_t side = 0;
    TRampHDS source;
    std::vector<std::pair<int32_t, int32_t>> positions;
};

void RequestHit(benchmark::State& state) {
    TCachedGrid grid(state.range(0));
    size_t k = 0;
    for (auto _ : state) {
        auto [left, top] = grid.positions[k];
        benchmark::DoNotOptimize(grid.source.Request(left, top, kTileSize + 1, THeightSampleType::Int16));
        k = (k + 7) % grid.positions.size();
    }
}

void FindCachedHit(benchmark::State& state) {
    TCachedGrid grid(state.range(0));
    size_t k = 0;
    for (auto _ : state) {
        auto [left, top] = grid.positions[k];
        benchmark::DoNotOptimize(grid.source.FindCached(left, top, kTileSize + 1, THeightSampleType::Int16));
        k = (k + 7) % grid.positions.size();
    }
}

constexpr int kHitsPerBurst = 4096;

// One burst of hits through lookup on grid, in nanoseconds per hit.
template <typename Lookup>
double BurstNanosecondsPerHit(TCachedGrid& grid, Lookup lookup) {
    size_t k = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int hit = 0; hit < kHitsPerBurst; ++hit) {
        auto [left, top] = grid.positions[k];
        benchmark::DoNotOptimize(lookup(grid.source, left, top));
        k = (k + 7) % grid.positions.size();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / kHitsPerBurst;
}

void HitsAgainst64(benchmark::State& state) {
    TCachedGrid small(64);
    TCachedGrid large(state.range(0));
    const auto request = [](TRampHDS& source, int32_t left, int32_t top) {
        return source.Request(left, top, kTileSize + 1, THeightSampleType::Int16);
    };
    const auto findCached = [](TRampHDS& source, int32_t left, int32_t top) {
        return source.FindCached(left, top, kTileSize + 1, THeightSampleType::Int16);
    };
    constexpr double kNever = std::numeric_limits<double>::max();
    double requestSmall = kNever, requestLarge = kNever, findSmall = kNever, findLarge = kNever;
    for (auto _ : state) {
        for (int round = 0; round < 200; ++round) {
            requestSmall = std::min(requestSmall, BurstNanosecondsPerHit(small, request));
            requestLarge = std::min(requestLarge, BurstNanosecondsPerHit(large, request));
            findSmall = std::min(findSmall, BurstNanosecondsPerHit(small, findCached));
            findLarge = std::min(findLarge, BurstNanosecondsPerHit(large, findCached));
        }
    }
    state.counters["request_64_ns"] = requestSmall;
    state.counters["request_ns"] = requestLarge;
    state.counters["find_64_ns"] = findSmall;
    state.counters["find_ns"] = findLarge;
    state.counters["request_vs_64"] = requestLarge / requestSmall;
    state.counters["request_vs_find"] = requestLarge / findLarge;
}

void SourceHeightAt(benchmark::State& state) {
    TCachedGrid grid(state.range(0));
    // A point in the middle of the grid, as the ground following asks every frame.
    const float at = static_cast<float>(grid.side * kTileSize / 2) + 0.37f;
    for (auto _ : state) benchmark::DoNotOptimize(grid.source.HeightAt(at, at, kTileSize + 1));
}

void TileHeightAt(benchmark::State& state) {
    TCachedGrid grid(state.range(0));
    const float at = static_cast<float>(grid.side * kTileSize / 2) + 0.37f;
    const int32_t origin = grid.side / 2 * kTileSize;
    THeightData* tile = grid.source.FindCached(origin, origin, kTileSize + 1, THeightSampleType::Int16);
    for (auto _ : state) benchmark::DoNotOptimize(tile->HeightAt(at - origin, at - origin));
}

}  // namespace

BENCHMARK(RequestHit)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(FindCachedHit)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(HitsAgainst64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SourceHeightAt)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(TileHeightAt)->Arg(64)->Arg(256)->Arg(1024);

BENCHMARK_MAIN();
