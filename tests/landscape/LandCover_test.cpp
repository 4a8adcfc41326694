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
#include "landscape/LandscapeSettingTable.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"
#include "tests/landscape/StepLandscape.h"

namespace {

// The text returned when nothing is thrown contains none of the words the checks look for, so a
// missing exception fails the test that expected one.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies the pixels as one block of Width() * Height() * 3 bytes, which counts on the rows lying
// one after another without gaps. Being a copy, it stays as it was when the material later gets
// another picture.
std::vector<uint8_t> Bytes(const TBitmap24& bitmap) {
    return {bitmap.Bits(), bitmap.Bits() + static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3};
}

// The expected byte of a lit channel: limited to 1, times 255, rounded half to even.
int ChannelByte(float lit) {
    // Rounding goes to the even neighbour in the default rounding mode: 0.5 * 255 = 127.5 gives
    // 128. A channel lit to 1.5 is limited to 1 and gives 255.
    return static_cast<int>(std::nearbyint(static_cast<double>(std::min(lit, 1.0f)) * 255)) & 0xFF;
}

// A MapSize 16 landscape (2 x 2 tiles of 8 cells) with TextureScale 2, so
// textures of 16 x 16 pixels. Its relief rises along the first map index from
// below the sea level (0) to above it; its normals are computed.
class LandCover : public testing::Test {
protected:
    // Heights run from -600 at [0][0] to 1048 at [16][16] and cross zero near x = 6, so the map
    // holds both water and land. The normals come last because they are computed from the finished
    // heights.
    LandCover() {
        landscape.Settings.TextureScale = 2;
        for (int x = 0; x <= 16; ++x) {
            for (int y = 0; y <= 16; ++y) landscape.HeightMap[x][y] = static_cast<float>((x - 6) * 100 + y * 3);
        }
        landscape.BuildNormalMap();
    }
    // The argument is the tile size in cells: 8 cells at TextureScale 2 make 16 pixels, and 16
    // cells per side make 2 x 2 textures.
    std::vector<TBitmap24> Paint() { return landscape.BuildTextures(8); }

    tStepLandscape landscape;
};

}  // namespace

TEST(LandCoverBuild, TheProgramsMapGetsSixteenTexturesOfItsTiles) {
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS landscape(kProgramLandscapeName);
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.LandCover = true;

    long texturePumps = 0;
    std::vector<int> textureProgress;
    // Every call during the painting is counted, but a progress value is stored only when it
    // changes, so the list stays short among more than a million calls.
    const tBuildHook hook = [&](const tBuildProgress& progress) {
        if (progress.TaskName() != "Texture creation") return;
        ++texturePumps;
        if (textureProgress.empty() || textureProgress.back() != progress.Progress())
            textureProgress.push_back(progress.Progress());
    };
    tRandomStream random;
    ASSERT_TRUE(BuildAndShowLandscape(settings, random, landscape, renderer, hook));
    ASSERT_EQ(renderer.TileSize(), 32);

    // Once per column of tiles and five times per texel.
    EXPECT_EQ(texturePumps, 4 + 5L * 512 * 512);
    // Progress is reported as each quarter begins, so it stops at 75 and never reaches 100.
    EXPECT_EQ(textureProgress, (std::vector<int>{0, 25, 50, 75}));
    // The map's 128 cells make 4 x 4 tiles of 32. Each tile is painted at 4 pixels per cell,
    // giving the 128 pixels checked below.
    ASSERT_EQ(library.Count(), 16);
    for (int b = 0; b < 4; ++b) {
        for (int a = 0; a < 4; ++a) {
            const std::string name = std::string("RandomLandscape1") + std::to_string(a) + std::to_string(b);
            EXPECT_EQ(landscape.TileMaterialName(a, b), name);
            TGLLibMaterial* material = library.LibMaterialByName(name);
            ASSERT_NE(material, nullptr) << name;
            const TGLTexture& texture = material->Material().Texture();
            EXPECT_EQ(texture.Image().Width(), 128);
            EXPECT_EQ(texture.Image().Height(), 128);
            EXPECT_EQ(texture.TextureWrap(), twNone);
            // The light is already in the painted colours, so OpenGL must not light the tiles a
            // second time.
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
    // New maps show their own textures in the same materials.
    const std::vector<uint8_t> first =
        Bytes(library.LibMaterialByName("RandomLandscape100")->Material().Texture().Image().Bitmap());
    settings.Seed = 8;
    ASSERT_TRUE(BuildAndShowLandscape(settings, random, landscape, renderer));
    EXPECT_EQ(library.Count(), 16);
    // The name is the landscape's own, RandomLandscape1, followed by the tile digits 0 and 0. With
    // another seed the count stays at 16, since the same materials are filled again, but the
    // picture has to change.
    EXPECT_NE(Bytes(library.LibMaterialByName("RandomLandscape100")->Material().Texture().Image().Bitmap()), first);
    landscape.SetTerrainRenderer(nullptr);
}

// With light 1 and the default light colour and ambient share, a texel is
// 1.5 times its colour: water blue or land green, each brightened by r 0.05,
// one draw per texel in painting order.
TEST_F(LandCover, WaterIsBlueAndLandGreenBrightenedByOneDrawPerTexelInPaintingOrder) {
    landscape.FillLightMap();
    landscape.Random.SetState(4242);
    const std::vector<TBitmap24> textures = Paint();
    ASSERT_EQ(textures.size(), 4u);

    // A second stream from the same state replays the painter's draws, so each texel's random part
    // can be predicted.
    tRandomStream draws(4242);
    int water = 0, land = 0;
    // This nesting has to follow the painting order exactly: rows of tiles, tiles in a row, pixel
    // rows, then pixels. Any other order would pair texels with the wrong draws.
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
            for (int py = 0; py < 16; ++py) {
                for (int px = 0; px < 16; ++px) {
                    const int x = a * 16 + px, y = b * 16 + py;
                    // The draw comes before the border pixels are skipped, because the painter
                    // draws for them too. Taken after the skip, it would shift every later number.
                    const double r = draws.Random();
                    if (px == 0 || px == 15 || py == 0 || py == 15) continue;  // the seams are blended
                    // Two texels span one cell, so texel x lies at map position x / 2.0 and its
                    // height is interpolated between samples.
                    const float z = InterpolatedMapHeight(landscape.HeightMap, true, x / 2.0f, y / 2.0f);
                    // A height exactly at the sea level counts as water.
                    const bool isWater = z <= 0;
                    (isWater ? water : land)++;
                    const TVector base = isWater ? VectorMake(0, 0, 1, 1) : VectorMake(0, 128 / 255.0f, 0, 1);
                    const uint8_t* pixel = textures[static_cast<size_t>(b) * 2 + a].ScanLine(py) + 3 * px;
                    for (int channel = 0; channel < 3; ++channel) {
                        const float colour = static_cast<float>(base[channel] + r * 0.05);
                        // Light 1 times light colour 1, plus an ambient share of 0.5. Land green
                        // without a random part is 128 / 255 * 1.5, about 0.753, or byte 192,
                        // while the blue of water goes past 1 and is limited to 255.
                        const float lit = 1.0f * 1.0f * colour + colour * 0.5f;
                        ASSERT_EQ(pixel[2 - channel], ChannelByte(lit)) << x << "," << y << " channel " << channel;
                    }
                }
            }
        }
    }
    // Equal states mean the painter drew exactly as often as the loops above, 32 * 32 = 1024
    // times.
    EXPECT_EQ(landscape.Random.State(), draws.State());
    // Guards against a relief that is all water or all land, with which one of the two colours
    // would go untested. The four tiles have 4 * 14 * 14 = 784 texels inside their borders.
    EXPECT_GT(water, 100);
    EXPECT_GT(land, 100);
}

TEST_F(LandCover, TexelsAreTheColourLitByTheLightMapPlusAmbient) {
    // The three channels get different factors, so that mixed-up channels give wrong bytes.
    landscape.Settings.LightColor = VectorMake(1, 0.5f, 0.25f, 0);
    landscape.Settings.AmbientLight = 0.2f;
    landscape.FillLightMap();
    // The light runs from 0 to 10 / 7, so some texels are lit beyond 1 and the limit is tested as
    // well.
    for (int a = 0; a < 34; ++a) {
        for (int b = 0; b < 34; ++b) landscape.LightMap[a][b] = static_cast<float>((a * 7 + b * 3) % 11) / 7;
    }
    // The pattern repeats every 5, 3 and 7 texels, which does not fit the 16 pixels of a texture;
    // a texel taken from the wrong tile or row therefore shows.
    auto colourOf = [](int x, int y) { return VectorMake((x % 5) / 4.0f, (y % 3) / 2.0f, ((x + y) % 7) / 6.0f, 1); };
    std::vector<std::pair<int, int>> order;
    // The handler gets texel coordinates of the whole map, an interpolated height, and the normal
    // of the cell the texel lies in, which is not interpolated. It appends to order without a
    // lock, so the calls have to come one after another.
    landscape.DrawTexture = [&](int x, int y, double z, const TVector& normal, TVector& colour) {
        EXPECT_EQ(z, InterpolatedMapHeight(landscape.HeightMap, true, x / 2.0f, y / 2.0f));
        EXPECT_EQ(normal, landscape.NormalMap[x / 2][y / 2]);
        colour = colourOf(x, y);
        order.emplace_back(x, y);
    };
    const uint32_t before = landscape.Random.State();
    const std::vector<TBitmap24> textures = Paint();
    EXPECT_EQ(landscape.Random.State(), before) << "a handler of the host's draws nothing";
    ASSERT_EQ(order.size(), 32u * 32u);
    // Entry 1 is the next pixel, entry 16 the next pixel row of the same tile, and entry 256 the
    // first pixel of the next tile, one step along x.
    EXPECT_EQ(order[1], std::pair(1, 0));
    EXPECT_EQ(order[16], std::pair(0, 1));
    EXPECT_EQ(order[256], std::pair(16, 0));
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            const int a = x / 16, b = y / 16, px = x % 16, py = y % 16;
            if (px == 0 || px == 15 || py == 0 || py == 15) continue;
            const float light = landscape.LightMap[x][y];
            const TVector colour = colourOf(x, y);
            // Textures are stored row of tiles after row of tiles, at b * 2 + a. Pixel bytes run
            // blue, green, red, which is why channel c is compared with byte 2 - c.
            const uint8_t* pixel = textures[static_cast<size_t>(b) * 2 + a].ScanLine(py) + 3 * px;
            for (int channel = 0; channel < 3; ++channel) {
                const float lit = landscape.Settings.LightColor[channel] * light * colour[channel] +
                                  colour[channel] * landscape.Settings.AmbientLight;
                ASSERT_EQ(pixel[2 - channel], ChannelByte(lit)) << x << "," << y << " channel " << channel;
            }
        }
    }
    // The same texels from the light map held by rows.
    Transpose(landscape.LightMap);
    // The map and its layout flag have to change together; with only one of them changed, the
    // texel at [x][y] would read the light of [y][x]. Whole textures are compared here, blended
    // borders included.
    landscape.LightMapLayout = tLightMapLayout::ByRows;
    const std::vector<TBitmap24> byRows = Paint();
    ASSERT_EQ(byRows.size(), textures.size());
    for (size_t k = 0; k < textures.size(); ++k) EXPECT_EQ(Bytes(byRows[k]), Bytes(textures[k])) << k;
}

TEST(LandCoverSeams, BorderPixelsOfNeighbouringTexturesAreAveraged) {
    // 4 x 4 tiles of 32 x 32 pixels, each painted in a colour of its own,
    // lit by exactly its colour (no lighting, no ambient).
    tStepLandscape landscape;
    // Depth 7 is 128 cells per side, so tiles of 32 cells at one pixel per cell give the 4 x 4
    // textures.
    landscape.SetDepth(7);
    landscape.Fill(0.0f);
    landscape.Settings.TextureScale = 1;
    landscape.Settings.AmbientLight = 0;
    // Red tells the columns of tiles apart (11, 71, 131, 191) and green the rows (20, 80, 140,
    // 200), so every seam joins two different colours.
    auto tileColour = [](int a, int b) {
        return RGBToColor(static_cast<uint8_t>(60 * a + 11), static_cast<uint8_t>(60 * b + 20), 99);
    };
    landscape.DrawTexture = [&](int x, int y, double, const TVector&, TVector& colour) {
        const TColor c = tileColour(x / 32, y / 32);
        // Dividing by 255 here and multiplying by 255 when the byte is written returns the same
        // byte, which is what allows exact comparisons below.
        colour = VectorMake(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1);
    };
    // The handler ignores the normals, but BuildTextures refuses to run without a normal map and a
    // light map.
    landscape.BuildNormalMap();
    landscape.FillLightMap();
    const std::vector<TBitmap24> textures = landscape.BuildTextures(32);

    auto pixel = [&](int a, int b, int x, int y) { return textures[static_cast<size_t>(b) * 4 + a].Pixels(x, y); };
    for (int b = 0; b < 4; ++b) {
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE("tile " + std::to_string(a) + "," + std::to_string(b));
            EXPECT_EQ(pixel(a, b, 16, 16), tileColour(a, b)) << "inside";
            // The corners take part in two seams; every other border pixel in one.
            for (int k = 1; k < 31; ++k) {
                // The last pixel column of a tile and the first of its right neighbour both hold
                // the same average: between tiles 0 and 1 the red is (11 + 71) / 2 = 41 on either
                // side. The last tile has no neighbour and keeps its colour.
                if (a < 3) {
                    const TColor m = AverageColor(tileColour(a, b), tileColour(a + 1, b));
                    ASSERT_EQ(pixel(a, b, 31, k), m) << k;
                    ASSERT_EQ(pixel(a + 1, b, 0, k), m) << k;
                } else {
                    ASSERT_EQ(pixel(a, b, 31, k), tileColour(a, b)) << "no wrap-around seam, " << k;
                }
                // The same rule for the rows: between tile rows 0 and 1 the green is (20 + 80) / 2
                // = 50.
                if (b < 3) {
                    const TColor m = AverageColor(tileColour(a, b), tileColour(a, b + 1));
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
    // Halves are rounded down, so 0x00 and 0xFF give 0x7F. In the third case a plain (c1 + c2) / 2
    // would give 0x007F82, since the lowest bit of the green would slide into the top of the red.
    for (const Case& c : {Case{0x000000, 0xFFFFFF, 0x7F7F7F}, Case{0x0000FF, 0x0000FF, 0x0000FF},
                          Case{0x00FF01, 0x000003, 0x007F02},  // no carry from one channel into the next
                          Case{0x102030, 0x302010, 0x202020}}) {
        EXPECT_EQ(AverageColor(c.c1, c.c2), c.average) << std::hex << c.c1 << " " << c.c2;
    }
}

TEST(LandCoverNames, EveryTileOfALargeLandscapeHasItsOwnMaterial) {
    const std::string n = "RandomLandscape1";
    EXPECT_EQ(TileMaterialName(n, 1, 2, 4), n + "12");
    EXPECT_EQ(TileMaterialName(n, 9, 0, 9), n + "90");
    // With two-digit tile numbers the plain form would be ambiguous: (1, 12) and (11, 2) would
    // both end in 112. The separators keep them apart, as _1_12 and _11_2.
    EXPECT_EQ(TileMaterialName(n, 1, 12, 12), n + "_1_12");
    EXPECT_NE(TileMaterialName(n, 1, 12, 12), TileMaterialName(n, 11, 2, 12));
    std::set<std::string> names;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) names.insert(TileMaterialName(n, a, b, 12));
    }
    // A set drops duplicates, so 144 entries mean that all 12 x 12 names differ.
    EXPECT_EQ(names.size(), 144u);

    // A map of 16 tiles per side: 256 materials, which the tiles name.
    TGLMaterialLibrary library;
    TGLTerrainRenderer renderer;
    renderer.SetMaterialLibrary(&library);
    tGLFractalHDS landscape(n);
    LandscapeSettings settings = ProgramLandscapeSettings();
    // 512 cells in tiles of 32 make 16 tiles per side, enough to need the form with separators.
    settings.Depth = 9;
    settings.LandCover = true;
    settings.TextureScale = 1;
    settings.ErosionByRain = false;
    settings.ErosionByLife = false;
    settings.Lighting = false;
    tRandomStream random;
    BuildAndShowLandscape(settings, random, landscape, renderer);
    ASSERT_EQ(landscape.TilesPerSide(), 16);
    ASSERT_EQ(library.Count(), 256);
    names.clear();
    for (int i = 0; i < library.Count(); ++i) names.insert(library.Materials(i).Name());
    EXPECT_EQ(names.size(), 256u);
    // Cell (352, 64) is the corner of tile (11, 2), whose name would be ambiguous without
    // separators. The tile has to name a material that is in the library.
    THeightData* tile = landscape.Request(32 * 11, 32 * 2, 33, THeightSampleType::Int16);
    EXPECT_EQ(tile->MaterialName(), n + "_11_2");
    EXPECT_NE(library.LibMaterialByName(tile->MaterialName()), nullptr);
    tile->Release();
    landscape.SetTerrainRenderer(nullptr);
}

// Each texture is handed over once, final (seams blended), row of tiles
// after row of tiles, on the build's threads; kept or not, the same bytes as
// the build returns. Depth 7 has 4 x 4 tiles, so that rows are handed over
// while later rows are still to be painted.
TEST(LandCoverHandOver, EachTextureIsHandedOverOnceFinalInRowOrder) {
    // The bytes are copied during the call, because with KeepTextures off the build does not
    // return the textures afterwards.
    struct HandedOver {
        int a, b;
        std::vector<uint8_t> bytes;
        int rowsPainted;  // rows of tiles painted by then
    };
    std::vector<HandedOver> kept[2];
    std::vector<TBitmap24> returned;
    for (bool keep : {true, false}) {
        LandscapeSettings settings = ProgramLandscapeSettings();
        settings.LandCover = true;
        settings.TextureScale = 2;
        settings.SeaLevel = 0;
        settings.Seed = 3;
        tLandscapeBuildOptions options;
        options.ThreadCount = 4;
        options.KeepTextures = keep;
        std::atomic<int> rowsPainted = 0;
        const tBuildHook hook = [&](const tBuildProgress& progress) {
            if (progress.TaskName() != "Texture creation") return;
            // Progress 0 counts as one row of tiles, 25 as two and 75 as all four.
            rowsPainted = std::max(rowsPainted.load(), progress.Progress() / 25 + 1);
        };
        std::mutex keeping;
        // Calls can come from several threads at once. The bytes are copied before the lock is
        // taken, so the threads wait for one another only while the entry is added to the shared
        // list.
        options.TextureFinished = [&](int a, int b, const TBitmap24& texture) {
            HandedOver handedOver{a, b, Bytes(texture), rowsPainted};
            std::lock_guard lock(keeping);
            kept[keep].push_back(std::move(handedOver));
        };
        // Both passes start from the same state, so the textures of the pass that lets them go can
        // be compared with those the other pass returned.
        tRandomStream random(5);
        tLandscapeMaps maps = *BuildLandscape(settings, random, hook, options);
        EXPECT_EQ(maps.Textures.size(), keep ? 16u : 0u);
        if (keep) returned = std::move(maps.Textures);
        // Rows come in order; within a row, in the order the threads finish.
        std::vector<HandedOver>& got = kept[keep];
        // Only the row is compared, and before the sort below, which would hide a wrong order of
        // rows. Sorting by (b, a) then puts tile (a, b) at index b * 4 + a, where the returned
        // textures have it.
        ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& l, auto& r) { return l.b < r.b; }));
        std::sort(got.begin(), got.end(), [](auto& l, auto& r) { return std::pair(l.b, l.a) < std::pair(r.b, r.a); });
    }
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "let go");
        const std::vector<HandedOver>& got = kept[keep];
        ASSERT_EQ(got.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(got[i].a, i % 4);
            EXPECT_EQ(got[i].b, i / 4);
            // Row b is final once row b + 1 is painted, and not later.
            EXPECT_EQ(got[i].rowsPainted, std::min(got[i].b + 2, 4)) << i;
            EXPECT_EQ(got[i].bytes, Bytes(returned[static_cast<size_t>(i)])) << i;
        }
    }
}

TEST(LandCoverChecks, WhatThePaintingNeedsIsCheckedFirst) {
    struct Case {
        const char* expected;
        std::function<void(tStepLandscape&)> breakIt;
    };
    // In turn: no normals at all, a light map of 33 per side where 16 cells at two texels use 34,
    // and a scale of zero. The expected word has to occur in the message.
    const Case cases[] = {
        {"normal map", [](tStepLandscape& l) { l.NormalMap = tMapOfVector(); }},
        {"light map", [](tStepLandscape& l) { l.LightMap = tMapOfSingle(33, 1.0f); }},
        {"TextureScale", [](tStepLandscape& l) { l.Settings.TextureScale = 0; }},
    };
    for (const Case& c : cases) {
        // Each case on a landscape that lacks only that one thing.
        tStepLandscape landscape;
        landscape.Settings.TextureScale = 2;
        landscape.Fill(0.0f);
        landscape.BuildNormalMap();
        landscape.FillLightMap();
        landscape.DrawTexture = [](int, int, double, const TVector&, TVector& colour) { colour = {1, 1, 1, 1}; };
        // The damage is done last; made earlier, BuildNormalMap or FillLightMap could put back
        // what was taken away.
        c.breakIt(landscape);
        const std::string error = ErrorOf([&] { landscape.BuildTextures(8); });
        EXPECT_TRUE(Contains(error, c.expected)) << error;
    }
}
