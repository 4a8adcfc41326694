// The build steps that run on several threads give the same bytes as on one,
// and the message pump still runs as often, and only on the building thread.

#include <gtest/gtest.h>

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

BuildResult Build(const Case& c, int threads) {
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
