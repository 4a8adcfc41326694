// The build steps that run on several threads give the same bytes as on one,
// and the message pump still runs as often, and only on the building thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/Random.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/ParallelRows.h"

namespace {

// Everything a build leaves behind, as bytes: heights, normals, the light map,
// every tile texture, and the state of the random stream.
struct BuildResult {
    std::vector<uint8_t> bytes;
    int pumps = 0;
    bool pumpsOnCaller = true;
};

template <typename T>
void Append(std::vector<uint8_t>& bytes, const tSquareMap<T>& map) {
    const auto* data = reinterpret_cast<const uint8_t*>(map.Cells().data());
    bytes.insert(bytes.end(), data, data + map.Cells().size() * sizeof(T));
}

struct Case {
    int depth;
    bool landCover;
    bool shadows;
    bool cyclic;
    int textureScale;
};

LandscapeSettings SettingsOf(const Case& c) {
    LandscapeSettings settings;
    settings.Depth = c.depth;
    settings.Amplitude = 30;
    settings.Roughness = 0.4f;
    settings.Sea = true;
    settings.SeaLevel = -5;
    settings.LandCover = c.landCover;
    settings.Shadows = c.shadows;
    settings.Cyclic = c.cyclic;
    settings.TextureScale = c.textureScale;
    settings.LightDirection = VectorMake(1, -0.5f, 0.7f, 0);
    settings.KeepNormals = true;
    settings.Seed = 1216;
    return settings;
}

// Paints through a handler of the test's own that draws the default colours
// from a stream of its own, one texel after the other on the building thread.
enum class Drawer { Default, Sequential };

BuildResult Build(const Case& c, int threads, Drawer drawer = Drawer::Default) {
    const LandscapeSettings settings = SettingsOf(c);
    tLandscapeBuildOptions options;
    options.ThreadCount = threads;
    options.KeepLightMap = true;
    tRandomStream texels;
    if (drawer == Drawer::Sequential) {
        // The stream as the relief leaves it: where the default colours start.
        LandscapeSettings relief = settings;
        relief.LandCover = false;
        BuildLandscape(relief, texels);
        options.DrawTexture = [&texels, seaLevel = settings.SeaLevel](int, int, double z, const TVector&,
                                                                      TVector& colour) {
            colour = seaLevel * 128 >= z ? VectorMake(0, 0, 1, 1) : VectorMake(0, 128 / 255.0f, 0, 1);
            const double r = texels.Random();
            for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(colour[i] + r * 0.05);
        };
    }

    BuildResult result;
    const std::thread::id caller = std::this_thread::get_id();
    const tBuildHook hook = [&](const tBuildProgress&) {
        ++result.pumps;
        result.pumpsOnCaller = result.pumpsOnCaller && std::this_thread::get_id() == caller;
    };
    tRandomStream random;
    const tLandscapeMaps maps = *BuildLandscape(settings, random, hook, options);
    Append(result.bytes, maps.HeightMap);
    Append(result.bytes, maps.NormalMap);
    Append(result.bytes, maps.LightMap);
    for (const TBitmap24& picture : maps.Textures) {
        result.bytes.insert(result.bytes.end(), picture.Bits(),
                            picture.Bits() + picture.Width() * picture.Height() * 3);
    }
    const uint32_t state = drawer == Drawer::Sequential ? texels.State() : random.State();
    result.bytes.insert(result.bytes.end(), reinterpret_cast<const uint8_t*>(&state),
                        reinterpret_cast<const uint8_t*>(&state) + sizeof state);
    return result;
}

}  // namespace

TEST(ParallelBuild, OneThreadAndManyBuildTheSameBytes) {
    const Case cases[] = {
        {6, true, true, true, 2},
        {6, true, true, false, 1},
        {7, false, true, true, 2},
        {5, true, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + (c.landCover ? " land cover" : "") +
                     (c.shadows ? " shadows" : "") + (c.cyclic ? " cyclic" : ""));
        const BuildResult one = Build(c, 1);
        ASSERT_GT(one.bytes.size(), 1000u);
        for (int threads : {0, 2, 5}) {
            const BuildResult many = Build(c, threads);
            EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
            EXPECT_EQ(many.pumps, one.pumps) << threads << " threads";
            EXPECT_TRUE(many.pumpsOnCaller) << threads << " threads";
        }
        // The default colours, painted on every core from the stream's
        // states, match those drawn one by one from the stream.
        if (c.landCover) {
            const BuildResult drawn = Build(c, 0, Drawer::Sequential);
            EXPECT_TRUE(drawn.bytes == one.bytes);
            EXPECT_EQ(drawn.pumps, one.pumps);
        }
    }
}

// Two builds at once, each on a thread of its own (and each sharing its rows
// out), give the same bytes as each alone: a build touches nothing but its
// arguments.
TEST(ParallelBuild, TwoLandscapesOnTwoThreadsAtOnceGiveTheirBytesAlone) {
    const Case first{6, true, true, true, 2};
    const Case second{6, true, false, false, 1};
    const BuildResult firstAlone = Build(first, 2);
    const BuildResult secondAlone = Build(second, 2);
    for (int round = 0; round < 3; ++round) {
        BuildResult a, b;
        std::thread one([&] { a = Build(first, 2); });
        std::thread other([&] { b = Build(second, 2); });
        one.join();
        other.join();
        EXPECT_TRUE(a.bytes == firstAlone.bytes) << round;
        EXPECT_TRUE(b.bytes == secondAlone.bytes) << round;
        EXPECT_TRUE(a.pumpsOnCaller && b.pumpsOnCaller);
    }
}

// A stop asked for at any point of the build ends it: nothing is returned and
// the caller's stream is as it was. Each case stops at the first pump of one task.
TEST(ParallelBuild, ACancelledBuildReturnsNothingAndLeavesTheStream) {
    LandscapeSettings settings = SettingsOf({5, true, true, true, 2});
    for (const char* task : {"Rain erosion simulation", "Erosion by life", "Normal computation",
                             "Light-map computation", "Shadow casting", "Light-map smoothing", "Texture creation"}) {
        SCOPED_TRACE(task);
        for (int threads : {1, 3}) {
            std::stop_source stop;
            int pumpsAfterStop = 0;
            const tBuildHook hook = [&](const tBuildProgress& progress) {
                if (stop.stop_requested()) ++pumpsAfterStop;
                if (progress.TaskName() == task) stop.request_stop();
            };
            tLandscapeBuildOptions options;
            options.Stop = stop.get_token();
            options.ThreadCount = threads;
            int handedOver = 0;
            options.TextureFinished = [&](int, int, const TBitmap24&) { ++handedOver; };
            tRandomStream random(77);
            EXPECT_FALSE(BuildLandscape(settings, random, hook, options).has_value());
            EXPECT_TRUE(stop.stop_requested());
            EXPECT_EQ(random.State(), 77u);
            EXPECT_EQ(pumpsAfterStop, 0) << "the build stops at the pump that asked";
            EXPECT_EQ(handedOver, 0);
        }
    }
    // A stop asked for before the build starts stops it at once.
    std::stop_source stop;
    stop.request_stop();
    tLandscapeBuildOptions options;
    options.Stop = stop.get_token();
    tRandomStream random(3);
    EXPECT_FALSE(BuildLandscape(settings, random, {}, options).has_value());
    EXPECT_EQ(random.State(), 3u);
}

TEST(ParallelBuild, ANegativeThreadCountIsRejected) {
    tLandscapeBuildOptions options;
    options.ThreadCount = -1;
    tRandomStream random;
    LandscapeSettings settings;
    settings.Depth = 3;
    EXPECT_THROW(BuildLandscape(settings, random, {}, options), std::exception);
}

TEST(ParallelRows, EveryRowOnceAndTheFirstFailureAfterAllThreadsStop) {
    for (int threads : {1, 3}) {
        std::vector<std::atomic<int>> visits(1000);
        ParallelRows(1000, threads, nullptr, [&](int row, tRowContext&) { ++visits[static_cast<size_t>(row)]; });
        for (const auto& v : visits) ASSERT_EQ(v.load(), 1) << threads << " threads";

        std::atomic<int> done{0};
        try {
            ParallelRows(1000, threads, nullptr, [&](int row, tRowContext&) {
                if (row == 500) throw std::runtime_error("row 500");
                ++done;
            });
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "row 500");
        }
        EXPECT_LT(done.load(), 1000);
    }
}

// An in-place sweep where every cell mixes the three cells above it (already
// updated), the cell before it in its row (updated) and the cells after and
// below it (not yet updated): any cell run out of turn changes the result.
namespace {

// threads 0: the plain sweep, without ParallelWavefront.
std::vector<std::vector<uint32_t>> Sweep(int rows, int columns, int threads, int& pumps) {
    std::vector<std::vector<uint32_t>> grid(static_cast<size_t>(rows) + 2,
                                            std::vector<uint32_t>(static_cast<size_t>(columns) + 2));
    for (size_t r = 0; r < grid.size(); ++r)
        for (size_t c = 0; c < grid[r].size(); ++c) grid[r][c] = static_cast<uint32_t>(r * 7919 + c * 104729 + 1);
    pumps = 0;
    // Columns each row has finished; the rows of every other band of sixteen
    // dawdle, so that the rows after them catch up and wait at the edge.
    std::vector<std::atomic<int>> finished(static_cast<size_t>(rows));
    std::atomic<int> early{0};
    const std::thread::id caller = std::this_thread::get_id();
    auto mix = [&](size_t r, size_t c) {
        uint32_t v = grid[r][c];
        for (uint32_t n : {grid[r - 1][c - 1], grid[r - 1][c], grid[r - 1][c + 1], grid[r][c - 1], grid[r][c + 1],
                           grid[r + 1][c - 1], grid[r + 1][c], grid[r + 1][c + 1]})
            v = v * 2654435761u + n;
        grid[r][c] = v;
    };
    if (threads == 0) {
        for (size_t r = 1; r <= static_cast<size_t>(rows); ++r) {
            for (size_t c = 1; c <= static_cast<size_t>(columns); ++c) {
                ++pumps;
                mix(r, c);
            }
        }
        return grid;
    }
    ParallelWavefront(
        rows, columns, threads,
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ++pumps;
        },
        [&](int row, int first, int end, tRowContext& context) {
            const size_t r = static_cast<size_t>(row) + 1;
            if (row > 0 && finished[r - 2].load() < std::min(columns, end + 1)) ++early;
            for (size_t c = static_cast<size_t>(first) + 1; c <= static_cast<size_t>(end); ++c) {
                context.Pump();
                if (row % 32 < 16) std::this_thread::yield();
                mix(r, c);
            }
            finished[r - 1].store(end);
        });
    EXPECT_EQ(early.load(), 0) << "cells ran before the row above had passed them";
    return grid;
}

}  // namespace

TEST(ParallelWavefront, EveryCellSeesWhatItSeesInAPlainSweep) {
    // Rows and columns below, at and above a band of rows and a segment of columns.
    const std::pair<int, int> shapes[] = {{1, 1}, {3, 700}, {16, 256}, {17, 257}, {50, 40}, {97, 600}};
    for (const auto& [rows, columns] : shapes) {
        // The sweep cell after cell, row after row.
        int onePumps = 0;
        const auto one = Sweep(rows, columns, 0, onePumps);
        EXPECT_EQ(onePumps, rows * columns);
        for (int threads : {1, 2, 3, 7}) {
            int pumps = 0;
            EXPECT_TRUE(Sweep(rows, columns, threads, pumps) == one)
                << rows << " x " << columns << ", " << threads << " threads";
            EXPECT_EQ(pumps, onePumps);
        }
    }
}

TEST(ParallelWavefront, TheFirstFailureStopsEveryThread) {
    for (int threads : {1, 4}) {
        std::atomic<int> done{0};
        try {
            ParallelWavefront(200, 300, threads, nullptr, [&](int row, int first, int end, tRowContext&) {
                if (row == 100) throw std::runtime_error("row 100");
                done += end - first;
            });
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "row 100");
        }
        // The cells of the rows after the failure never run.
        EXPECT_LT(done.load(), 200 * 300);
    }
}
