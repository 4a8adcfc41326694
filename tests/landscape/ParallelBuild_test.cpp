// The build steps that run on several threads give the same bytes as on one,
// and the message pump still runs as often, and only on the building thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/ParallelRows.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Everything a build leaves behind, as bytes: heights, normals, the light map
// made again from them, every tile texture, and the state of the generator.
struct BuildResult {
    std::vector<uint8_t> bytes;
    int pumps = 0;
    bool pumpsOnCaller = true;
};

template <typename T>
void Append(std::vector<uint8_t>& bytes, const std::vector<std::vector<T>>& map) {
    for (const auto& row : map) {
        const auto* data = reinterpret_cast<const uint8_t*>(row.data());
        bytes.insert(bytes.end(), data, data + row.size() * sizeof(T));
    }
}

struct Case {
    int depth;
    bool landCover;
    bool shadows;
    bool cyclic;
    int textureScale;
};

// Paints through a handler of its own that calls the default one: the
// textures are then painted one texel after the other on the building thread.
enum class Drawer { Default, Wrapped };

BuildResult Build(const Case& c, int threads, Drawer drawer = Drawer::Default) {
    SetRandSeed(0);
    TGLTerrainRenderer renderer;
    TGLMaterialLibrary library;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetThreadCount(threads);
    landscape.SetDepth(c.depth);
    landscape.SetAmplitude(30);
    landscape.SetSeaLevel(-5);
    landscape.SetLandCover(c.landCover);
    landscape.SetShadows(c.shadows);
    landscape.SetCyclic(c.cyclic);
    landscape.SetTextureScale(c.textureScale);
    landscape.SetLightDirection(VectorMake(1, -0.5f, 0.7f, 0));
    landscape.SetKeepNormals(true);
    landscape.SetSeed(1216);
    if (drawer == Drawer::Wrapped) {
        landscape.OnDrawTexture = [&landscape](tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal,
                                               TVector& colour) {
            landscape.DefaultDrawTexture(sender, x, y, z, normal, colour);
        };
    }

    BuildResult result;
    const std::thread::id caller = std::this_thread::get_id();
    landscape.OnProcessMessages = [&](tGLCustomRandomHDS*) {
        ++result.pumps;
        result.pumpsOnCaller = result.pumpsOnCaller && std::this_thread::get_id() == caller;
    };
    landscape.BuildLandscape();
    Append(result.bytes, landscape.HeightMap);
    Append(result.bytes, landscape.NormalMap);
    if (!c.landCover) landscape.BuildNormalMap();
    landscape.BuildLightMap();
    Append(result.bytes, landscape.LightMap);
    for (int i = 0; i < library.Count(); ++i) {
        const TBitmap24& picture = library.Materials(i).Material().Texture().Image().Bitmap();
        result.bytes.insert(result.bytes.end(), picture.Bits(),
                            picture.Bits() + picture.Width() * picture.Height() * 3);
    }
    const uint32_t seed = RandSeed();
    result.bytes.insert(result.bytes.end(), reinterpret_cast<const uint8_t*>(&seed),
                        reinterpret_cast<const uint8_t*>(&seed) + sizeof seed);
    renderer.SetMaterialLibrary(nullptr);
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
        // The default handler's textures, painted on every core from the
        // generator's states, match those drawn one by one from the generator.
        const BuildResult drawn = Build(c, 0, Drawer::Wrapped);
        EXPECT_TRUE(drawn.bytes == one.bytes);
        EXPECT_EQ(drawn.pumps, one.pumps);
    }
}

TEST(ParallelBuild, ANegativeThreadCountIsRejected) {
    tGLFractalHDS landscape;
    EXPECT_THROW(landscape.SetThreadCount(-1), std::exception);
    EXPECT_EQ(landscape.ThreadCount(), 0);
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
