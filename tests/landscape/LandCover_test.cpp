// The ground textures painted for each tile and registered as library materials.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One call of OnDrawTexture.
struct Texel {
    int x, y;
    double z;
    TVector colour;
};

const TBitmap24& Picture(TGLMaterialLibrary& library, const std::string& name) {
    TGLLibMaterial* material = library.LibMaterialByName(name);
    if (!material) throw std::runtime_error("no material " + name);
    return material->Material().Texture().Image().Bitmap();
}

std::vector<uint8_t> Bytes(const TBitmap24& bitmap) {
    return {bitmap.Bits(), bitmap.Bits() + static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3};
}

// The expected byte of a lit channel: limited to 1, times 255, rounded half to even.
int ChannelByte(float lit) {
    return static_cast<int>(std::nearbyint(static_cast<double>(std::min(lit, 1.0f)) * 255)) & 0xFF;
}

// A MapSize 16 landscape (2 x 2 tiles of 8 cells) with TextureScale 2, so
// textures of 16 x 16 pixels, linked to a renderer with a material library.
// Its relief rises along the first map index from below the sea level (0)
// to above it; its normals are computed. Every call of OnDrawTexture runs
// the default handler and is recorded.
class LandCover : public testing::Test {
protected:
    LandCover() {
        renderer.SetMaterialLibrary(&library);
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetDepth(4);  // again, now that the renderer takes the tile size
        landscape.SetTextureScale(2);
        for (int x = 0; x <= 16; ++x) {
            for (int y = 0; y <= 16; ++y) landscape.HeightMap[x][y] = static_cast<float>((x - 6) * 100 + y * 3);
        }
        landscape.BuildNormalMap();
        landscape.OnDrawTexture = [this](tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal,
                                         TVector& colour) {
            landscape.DefaultDrawTexture(sender, x, y, z, normal, colour);
            texels.push_back({x, y, z, colour});
        };
    }

    std::string Name(int a, int b) { return landscape.TileMaterialName(a, b, 2); }

    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    tGLFractalHDS landscape;
    std::vector<Texel> texels;
};

}  // namespace

TEST(LandCoverBuild, TheProgramsMapGetsSixteenTexturesOfItsTiles) {
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetDepth(7);
    landscape.SetTextureScale(4);
    ASSERT_TRUE(landscape.LandCover());
    ASSERT_EQ(renderer.TileSize(), 32);

    long texturePumps = 0;
    std::vector<int> textureProgress;
    landscape.OnProcessMessages = [&](tGLCustomRandomHDS* sender) {
        if (sender->TaskName() != "Texture creation") return;
        ++texturePumps;
        if (textureProgress.empty() || textureProgress.back() != sender->Progress())
            textureProgress.push_back(sender->Progress());
    };
    landscape.BuildLandscape();

    // Once per column of tiles and five times per texel.
    EXPECT_EQ(texturePumps, 4 + 5L * 512 * 512);
    EXPECT_EQ(textureProgress, (std::vector<int>{0, 25, 50, 75}));
    ASSERT_EQ(library.Count(), 16);
    for (int b = 0; b < 4; ++b) {
        for (int a = 0; a < 4; ++a) {
            const std::string name = landscape.Name() + std::to_string(a) + std::to_string(b);
            EXPECT_EQ(landscape.TileMaterialName(a, b, 4), name);
            TGLLibMaterial* material = library.LibMaterialByName(name);
            ASSERT_NE(material, nullptr) << name;
            const TGLTexture& texture = material->Material().Texture();
            EXPECT_EQ(texture.Image().Width(), 128);
            EXPECT_EQ(texture.Image().Height(), 128);
            EXPECT_EQ(texture.TextureWrap(), twNone);
            EXPECT_EQ(material->Material().MaterialOptions(), TMaterialOptions{moNoLighting});
            EXPECT_TRUE(texture.Enabled());
            EXPECT_EQ(texture.TextureMode(), tmModulate);
            EXPECT_EQ(texture.MinFilter(), miLinearMipmapLinear);
            EXPECT_EQ(texture.MagFilter(), maLinear);

            // The tile on the renderer's grid names this material.
            THeightData* tile = landscape.Request(32 * a, 32 * b, 33, THeightSampleType::Int16);
            EXPECT_EQ(tile->MaterialName(), name);
            tile->Release();
        }
    }
}

TEST_F(LandCover, WaterIsBlueAndLandGreenBrightenedByOneDrawPerTexelInPaintingOrder) {
    landscape.FillLightMap();
    SetRandSeed(4242);
    landscape.BuildTextures();

    SetRandSeed(4242);
    ASSERT_EQ(texels.size(), 32u * 32u);
    size_t k = 0;
    int water = 0, land = 0;
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
            for (int py = 0; py < 16; ++py) {
                for (int px = 0; px < 16; ++px, ++k) {
                    const Texel& t = texels[k];
                    ASSERT_EQ(t.x, a * 16 + px) << k;
                    ASSERT_EQ(t.y, b * 16 + py) << k;
                    ASSERT_EQ(t.z, landscape.InterpolatedMapHeight(t.x / 2.0f, t.y / 2.0f)) << k;
                    const bool isWater = t.z <= 0;
                    (isWater ? water : land)++;
                    const TVector base = isWater ? VectorMake(0, 0, 1, 1) : VectorMake(0, 128 / 255.0f, 0, 1);
                    const double brightening = Random() * 0.05;
                    for (int i = 0; i < 4; ++i) {
                        const double d = t.colour[i] - base[i];
                        ASSERT_NEAR(d, brightening, 1e-6) << "texel " << k << " channel " << i;
                        ASSERT_TRUE(d >= -1e-7 && d <= 0.05 + 1e-7) << d;
                    }
                }
            }
        }
    }
    EXPECT_GT(water, 100);
    EXPECT_GT(land, 100);
}

TEST_F(LandCover, TexelsAreTheColourLitByTheLightMapPlusAmbient) {
    struct Case {
        const char* name;
        bool lighting;
        TVector lightColor;
        float ambient;
    };
    for (const Case& c : {Case{"lit", true, VectorMake(1, 0.5f, 0.25f, 0), 0.2f},
                          Case{"lighting off", false, VectorMake(1, 1, 1, 0), 0.5f}}) {
        SCOPED_TRACE(c.name);
        texels.clear();
        landscape.SetLightColor(c.lightColor);
        landscape.SetAmbientLight(c.ambient);
        if (c.lighting) {
            landscape.FillLightMap();
            for (int a = 0; a < 34; ++a) {
                for (int b = 0; b < 34; ++b) landscape.LightMap[a][b] = static_cast<float>((a * 7 + b * 3) % 11) / 7;
            }
        } else {
            landscape.FillLightMap();
        }
        landscape.BuildTextures();

        int blueAtFull = 0;
        for (const Texel& t : texels) {
            const int a = t.x / 16, b = t.y / 16, px = t.x % 16, py = t.y % 16;
            if (px == 0 || px == 15 || py == 0 || py == 15) continue;  // the seams are blended
            const float light = landscape.LightMap[t.x][t.y];
            const uint8_t* pixel = Picture(library, Name(a, b)).ScanLine(py) + 3 * px;
            for (int channel = 0; channel < 3; ++channel) {
                const float lit = c.lightColor[channel] * light * t.colour[channel] + t.colour[channel] * c.ambient;
                ASSERT_EQ(pixel[2 - channel], ChannelByte(lit)) << t.x << "," << t.y << " channel " << channel;
            }
            if (t.z <= 0 && pixel[0] == 255) ++blueAtFull;
        }
        // Without lighting a blue texel is 1.5 times its colour, limited to 1.
        if (!c.lighting) {
            EXPECT_GT(blueAtFull, 100);
        }
    }
}

TEST(LandCoverSeams, BorderPixelsOfNeighbouringTexturesAreAveraged) {
    // 4 x 4 tiles of 32 x 32 pixels, each painted in a colour of its own,
    // lit by exactly its colour (no lighting, no ambient).
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS landscape;
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetDepth(7);
    landscape.SetTextureScale(1);
    landscape.SetAmbientLight(0);
    for (auto& column : landscape.HeightMap) column.assign(129, 0.0f);
    auto tileColour = [](int a, int b) {
        return RGBToColor(static_cast<uint8_t>(60 * a + 11), static_cast<uint8_t>(60 * b + 20), 99);
    };
    landscape.OnDrawTexture = [&](tGLBaseRandomHDS*, int x, int y, double, const TVector&, TVector& colour) {
        const TColor c = tileColour(x / 32, y / 32);
        colour = VectorMake(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1);
    };
    landscape.BuildNormalMap();
    landscape.FillLightMap();
    landscape.BuildTextures();

    auto pixel = [&](int a, int b, int x, int y) {
        return Picture(library, landscape.TileMaterialName(a, b, 4)).Pixels(x, y);
    };
    for (int b = 0; b < 4; ++b) {
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE("tile " + std::to_string(a) + "," + std::to_string(b));
            EXPECT_EQ(pixel(a, b, 16, 16), tileColour(a, b)) << "inside";
            // The corners take part in two seams; every other border pixel in one.
            for (int k = 1; k < 31; ++k) {
                if (a < 3) {
                    const TColor m = tGLCustomRandomHDS::AverageColor(tileColour(a, b), tileColour(a + 1, b));
                    ASSERT_EQ(pixel(a, b, 31, k), m) << k;
                    ASSERT_EQ(pixel(a + 1, b, 0, k), m) << k;
                } else {
                    ASSERT_EQ(pixel(a, b, 31, k), tileColour(a, b)) << "no wrap-around seam, " << k;
                }
                if (b < 3) {
                    const TColor m = tGLCustomRandomHDS::AverageColor(tileColour(a, b), tileColour(a, b + 1));
                    ASSERT_EQ(pixel(a, b, k, 31), m) << k;
                    ASSERT_EQ(pixel(a, b + 1, k, 0), m) << k;
                } else {
                    ASSERT_EQ(pixel(a, b, k, 31), tileColour(a, b)) << "no wrap-around seam, " << k;
                }
            }
        }
    }
}

TEST(LandCoverSeams, AverageColorHalvesEachChannelOnItsOwn) {
    struct Case {
        TColor c1, c2, average;
    };
    for (const Case& c : {Case{0x000000, 0xFFFFFF, 0x7F7F7F}, Case{0x0000FF, 0x0000FF, 0x0000FF},
                          Case{0x00FF01, 0x000003, 0x007F02},  // no carry from one channel into the next
                          Case{0x102030, 0x302010, 0x202020}}) {
        EXPECT_EQ(tGLCustomRandomHDS::AverageColor(c.c1, c.c2), c.average) << std::hex << c.c1 << " " << c.c2;
    }
}

TEST(LandCoverNames, EveryTileOfALargeLandscapeHasItsOwnMaterial) {
    tGLFractalHDS landscape;
    const std::string n = landscape.Name();
    EXPECT_EQ(landscape.TileMaterialName(1, 2, 4), n + "12");
    EXPECT_EQ(landscape.TileMaterialName(9, 0, 9), n + "90");
    EXPECT_EQ(landscape.TileMaterialName(1, 12, 12), n + "_1_12");
    EXPECT_NE(landscape.TileMaterialName(1, 12, 12), landscape.TileMaterialName(11, 2, 12));
    std::set<std::string> names;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) names.insert(landscape.TileMaterialName(a, b, 12));
    }
    EXPECT_EQ(names.size(), 144u);

    // A map of 16 tiles per side: 256 materials, which the tiles name.
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetDepth(9);
    landscape.SetTextureScale(1);
    landscape.SetErosionByRain(false);
    landscape.SetErosionByLife(false);
    landscape.SetLighting(false);
    landscape.BuildLandscape();
    ASSERT_EQ(landscape.TilesPerSide(), 16);
    ASSERT_EQ(library.Count(), 256);
    names.clear();
    for (int i = 0; i < library.Count(); ++i) names.insert(library.Materials(i).Name());
    EXPECT_EQ(names.size(), 256u);
    THeightData* tile = landscape.Request(32 * 11, 32 * 2, 33, THeightSampleType::Int16);
    EXPECT_EQ(tile->MaterialName(), n + "_11_2");
    EXPECT_NE(library.LibMaterialByName(tile->MaterialName()), nullptr);
    tile->Release();
}

TEST_F(LandCover, AFailingHandlerLeavesTheLibraryAsItWas) {
    int calls = 0;
    auto failing = [&](tGLBaseRandomHDS*, int, int, double, const TVector&, TVector& colour) {
        if (++calls == 300) throw Exception("no colour for this texel");
        colour = VectorMake(1, 0, 0, 1);
    };
    // Once on an empty library, once on one that holds the textures of a build before.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::vector<uint8_t>> before;
        for (int i = 0; i < library.Count(); ++i)
            before.push_back(Bytes(library.Materials(i).Material().Texture().Image().Bitmap()));
        const auto keep = landscape.OnDrawTexture;
        calls = 0;
        landscape.OnDrawTexture = failing;
        EXPECT_EQ(ErrorOf([&] { landscape.BuildLandscape(); }), "no colour for this texel");
        landscape.OnDrawTexture = keep;
        EXPECT_EQ(landscape.TaskName(), "Texture creation");
        EXPECT_TRUE(landscape.LightMap.empty());
        ASSERT_EQ(library.Count(), static_cast<int>(before.size()));
        for (int i = 0; i < library.Count(); ++i) {
            EXPECT_EQ(Bytes(library.Materials(i).Material().Texture().Image().Bitmap()), before[i]);
        }
        landscape.BuildLandscape();
        EXPECT_EQ(library.Count(), 4);
    }
}

TEST_F(LandCover, ARebuildShowsItsOwnTexturesInTheSameMaterials) {
    landscape.FillLightMap();
    landscape.BuildTextures();
    ASSERT_EQ(library.Count(), 4);
    const std::vector<uint8_t> first = Bytes(Picture(library, Name(0, 0)));
    const unsigned version = library.LibMaterialByName(Name(0, 0))->Material().Texture().Image().Version();

    landscape.SetSeaLevel(-100);  // everything is land now
    landscape.BuildTextures();
    EXPECT_EQ(library.Count(), 4);
    EXPECT_NE(Bytes(Picture(library, Name(0, 0))), first);
    EXPECT_NE(library.LibMaterialByName(Name(0, 0))->Material().Texture().Image().Version(), version);
}

TEST_F(LandCover, WithoutALibraryTheTexturesArePaintedButNotKept) {
    renderer.SetMaterialLibrary(nullptr);
    landscape.FillLightMap();
    SetRandSeed(99);
    landscape.BuildTextures();
    const uint32_t after = RandSeed();
    SetRandSeed(99);
    for (int k = 0; k < 32 * 32; ++k) Random();
    EXPECT_EQ(after, RandSeed()) << "the same draws as with a library";
    EXPECT_EQ(library.Count(), 0);
}

// Each texture is handed over once, final (seams blended), row of tiles
// after row of tiles, on the build's threads; with a library or without one,
// the same bytes as the library keeps. Depth 7 has 4 x 4 tiles, so that rows
// are handed over while later rows are still to be painted.
TEST(LandCoverHandOver, EachTextureIsHandedOverOnceFinalInRowOrder) {
    struct HandedOver {
        int a, b;
        std::string name;
        std::vector<uint8_t> bytes;
        int rowsPainted;  // rows of tiles painted by then
    };
    std::vector<HandedOver> kept[2];
    TGLMaterialLibrary library;
    for (bool withLibrary : {true, false}) {
        TGLTerrainRenderer renderer;
        if (withLibrary) renderer.SetMaterialLibrary(&library);
        tGLFractalHDS landscape;
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetDepth(7);
        landscape.SetTextureScale(2);
        landscape.SetSeaLevel(0);
        landscape.SetSeed(3);
        landscape.SetThreadCount(4);
        std::atomic<int> rowsPainted = 0;
        landscape.OnProcessMessages = [&](tGLCustomRandomHDS* sender) {
            if (sender->TaskName() != "Texture creation") return;
            rowsPainted = std::max(rowsPainted.load(), sender->Progress() / 25 + 1);
            // The textures do not read the normals: the build has let them go.
            EXPECT_TRUE(sender->NormalMap.empty());
        };
        std::mutex keeping;
        landscape.OnTextureFinished = [&](tGLCustomRandomHDS* sender, int a, int b, const TBitmap24& texture) {
            HandedOver handedOver{a, b, sender->TileMaterialName(a, b, 4), Bytes(texture), rowsPainted};
            std::lock_guard lock(keeping);
            kept[withLibrary].push_back(std::move(handedOver));
        };
        SetRandSeed(5);
        landscape.BuildLandscape();
        landscape.SetTerrainRenderer(nullptr);
        // Rows come in order; within a row, in the order the threads finish.
        std::vector<HandedOver>& got = kept[withLibrary];
        ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& l, auto& r) { return l.b < r.b; }));
        std::sort(got.begin(), got.end(), [](auto& l, auto& r) { return std::pair(l.b, l.a) < std::pair(r.b, r.a); });
    }
    for (bool withLibrary : {true, false}) {
        SCOPED_TRACE(withLibrary ? "with a library" : "without one");
        const std::vector<HandedOver>& got = kept[withLibrary];
        ASSERT_EQ(got.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(got[i].a, i % 4);
            EXPECT_EQ(got[i].b, i / 4);
            // Row b is final once row b + 1 is painted, and not later.
            EXPECT_EQ(got[i].rowsPainted, std::min(got[i].b + 2, 4)) << i;
            EXPECT_EQ(got[i].bytes, withLibrary ? Bytes(Picture(library, got[i].name)) : kept[true][i].bytes) << i;
        }
    }
}

TEST(LandCoverChecks, WhatThePaintingNeedsIsCheckedFirst) {
    struct Case {
        const char* expected;
        std::function<void(tGLFractalHDS&)> breakIt;
    };
    const Case cases[] = {
        {"normal map", [](tGLFractalHDS& l) { l.NormalMap.clear(); }},
        {"light map", [](tGLFractalHDS& l) { l.LightMap.pop_back(); }},
        {"OnDrawTexture", [](tGLFractalHDS& l) { l.OnDrawTexture = nullptr; }},
        {"No TerrainRenderer defined", [](tGLFractalHDS& l) { l.SetTerrainRenderer(nullptr); }},
    };
    for (const Case& c : cases) {
        // Each case on a landscape that lacks only that one thing.
        TGLMaterialLibrary library;
        TGLTerrainRenderer renderer;
        renderer.SetMaterialLibrary(&library);
        tGLFractalHDS landscape;
        landscape.SetTerrainRenderer(&renderer);
        landscape.SetTextureScale(2);
        for (auto& column : landscape.HeightMap) column.assign(17, 0.0f);
        landscape.BuildNormalMap();
        landscape.FillLightMap();
        c.breakIt(landscape);
        const std::string error = ErrorOf([&] { landscape.BuildTextures(); });
        EXPECT_TRUE(Contains(error, c.expected)) << error;
        EXPECT_EQ(library.Count(), 0) << c.expected;
    }
}
