// Land cover: one painted, lit ground texture per terrain tile.
//
//   DefaultTexelColour       the colour of a texel: water blue, land green
//   AverageColor, TileMaterialName
//   PaintLandCover           painting, seams, hand-over

#include "landscape/LandCover.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "landscape/ParallelRows.h"
#include "terrain/GLHeightData.h"

namespace {

// A Windows colour 0x00BBGGRR as (red, green, blue, 1), each from 0 to 1.
TVector ColorToVector(TColor color) {
    return VectorMake(GetRValue(color) / 255.0f, GetGValue(color) / 255.0f, GetBValue(color) / 255.0f, 1);
}

const TVector kWaterColour = ColorToVector(RGBToColor(0, 0, 255));
const TVector kLandColour = ColorToVector(RGBToColor(0, 128, 0));

// A channel of the lit colour as a byte: value * 255 rounded half to even,
// then its low 8 bits (a channel has no lower limit). A channel that is not
// a number, or so far below zero that it fits no integer, gives 0.
uint8_t ChannelByte(float value) {
    // The product of a single and 255 is exact in a double.
    const double scaled = std::nearbyint(static_cast<double>(value) * 255);
    if (!(scaled >= -2147483648.0)) return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(scaled) & 0xFF);
}

// The default colour of a texel at height z, brightened by the draw r.
void DefaultTexelColour(float seaLevel, double z, double r, TVector& colour) {
    colour = seaLevel * kMapUnitsPerHeightUnit >= z ? kWaterColour : kLandColour;
    for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(colour[i] + r * 0.05);
}

}  // namespace

TColor AverageColor(TColor c1, TColor c2) {
    return RGBToColor(static_cast<uint8_t>((GetRValue(c1) + GetRValue(c2)) >> 1),
                      static_cast<uint8_t>((GetGValue(c1) + GetGValue(c2)) >> 1),
                      static_cast<uint8_t>((GetBValue(c1) + GetBValue(c2)) >> 1));
}

std::string TileMaterialName(const std::string& name, int a, int b, int tilesPerSide) {
    // Below ten tiles per side every number is one digit; from ten on, tile
    // (1, 12) and tile (11, 2) would both end in "112" without separators.
    if (tilesPerSide < 10) return name + std::to_string(a) + std::to_string(b);
    return name + "_" + std::to_string(a) + "_" + std::to_string(b);
}

std::vector<TBitmap24> PaintLandCover(const tLandCoverInput& input, tRandomStream& random, tBuildProgress& progress) {
    if (!input.Heights || !input.LightMap) throw Exception("The ground textures need the height map and the light map");
    const tMapOfSingle& heights = *input.Heights;
    const tMapOfSingle& lightMap = *input.LightMap;
    const int mapSize = heights.Side() - 1;
    const int tileSize = input.TileSize;
    if (tileSize < 1) throw Exception("The terrain renderer's TileSize must be at least 1 for the ground textures");
    if (input.TextureScale < 1) throw Exception("TextureScale must be at least 1 for the ground textures");
    const int ts = input.TextureScale;
    const int tiles = mapSize / tileSize;
    const int64_t side64 = static_cast<int64_t>(tileSize) * ts;
    if (side64 > 32768) throw Exception("A ground texture of side " + std::to_string(side64) + " is too large");
    const int side = static_cast<int>(side64);
    const bool defaultHandler = !input.DrawTexture;
    if (!defaultHandler && (!input.Normals || input.Normals->Side() != mapSize + 1)) {
        throw Exception("The ground textures need the normal map: run BuildNormalMap first");
    }
    if (lightMap.Side() != (mapSize + 1) * ts) {
        throw Exception("The ground textures need a light map of the current MapSize and TextureScale");
    }

    // Rows of tiles, [b][a]: a row is made when it is painted and, unless the
    // textures are kept, released once it is final.
    std::vector<std::vector<TBitmap24>> rows(tiles);
    progress.StartTask("Texture creation", 0);

    const float scale = static_cast<float>(ts);
    // Scan line py of tile (a, b), through the handler draw and the pump.
    auto paintLine = [&](int a, int b, int py, auto&& draw, auto&& pump) {
        uint8_t* line = rows[b][a].ScanLine(py);
        const int gy = b * side + py;
        // The scan line's light, texel gx at light[gx * lightStep].
        const bool byRows = input.LightMapLayout == tLightMapLayout::ByRows;
        const float* light = byRows ? lightMap[gy] : lightMap[0] + gy;
        const ptrdiff_t lightStep = byRows ? 1 : lightMap.Side();
        for (int px = 0; px < side; ++px) {
            const int gx = a * side + px;
            const float z = InterpolatedMapHeight(heights, input.Cyclic, static_cast<float>(gx) / scale,
                                                  static_cast<float>(gy) / scale);
            pump();
            TVector colour = VectorMake(0, 0, 0, 1);
            draw(gx, gy, z, colour);
            pump();
            TVector lit = input.LightColor * light[gx * lightStep];
            pump();
            lit = VectorMake(lit.x * colour.x, lit.y * colour.y, lit.z * colour.z, lit.w * colour.w);
            pump();
            lit = lit + colour * input.AmbientLight;
            pump();
            uint8_t* texel = line + 3 * px;
            texel[0] = ChannelByte(lit.z > 1 ? 1.0f : lit.z);
            texel[1] = ChannelByte(lit.y > 1 ? 1.0f : lit.y);
            texel[2] = ChannelByte(lit.x > 1 ? 1.0f : lit.x);
        }
    };

    // Painting, row of tiles after row of tiles; within a texture scan line
    // after scan line. The default handler draws once per texel, so this
    // order fixes which random number lands where.
    const uint32_t start = random.State();
    const float seaLevel = input.SeaLevel;
    const int lines = tiles * side;  // scan lines in a row of tiles
    const std::function<void()> pump = [&progress] { progress.Pump(); };
    auto paintRow = [&](int b) {
        progress.SetProgress(RoundToInt(100.0 * b / tiles));
        progress.Pump();
        rows[b].resize(tiles);
        for (TBitmap24& bitmap : rows[b]) bitmap.SetSize(side, side);
        if (defaultHandler) {
            // The default handler's colours depend on nothing but the height
            // and their draw: every scan line starts from the state the
            // generator would have reached there.
            ParallelRows(lines, input.Threads, pump, [&](int index, tRowContext& context) {
                const int a = index / side;
                const int py = index % side;
                const uint64_t drawn = (static_cast<uint64_t>(b) * lines + static_cast<uint64_t>(index)) * side;
                tRandomStream stream(tRandomStream::StateAfter(start, drawn));
                paintLine(
                    a, b, py,
                    [&](int, int, double z, TVector& colour) {
                        DefaultTexelColour(seaLevel, z, stream.Random(), colour);
                    },
                    [&context] { context.Pump(); });
            });
            return;
        }
        const tMapOfVector& normals = *input.Normals;
        for (int a = 0; a < tiles; ++a) {
            for (int py = 0; py < side; ++py) {
                paintLine(
                    a, b, py,
                    [&](int x, int y, double z, TVector& colour) {
                        input.DrawTexture(x, y, z, normals[x / ts][y / ts], colour);
                    },
                    [&progress] { progress.Pump(); });
            }
        }
    };

    // Seams of row b: the border pixels of neighbouring textures take their
    // average, to the right and into row b + 1. The wrap-around seams of a
    // cyclic landscape are left as they are.
    auto blendSeams = [&](int b) {
        for (int a = 0; a < tiles; ++a) {
            for (int k = 0; k < side; ++k) {
                if (a < tiles - 1) {
                    TBitmap24& left = rows[b][a];
                    TBitmap24& right = rows[b][a + 1];
                    const TColor m = AverageColor(left.Pixels(side - 1, k), right.Pixels(0, k));
                    left.SetPixels(side - 1, k, m);
                    right.SetPixels(0, k, m);
                }
                if (b < tiles - 1) {
                    TBitmap24& upper = rows[b][a];
                    TBitmap24& lower = rows[b + 1][a];
                    const TColor m = AverageColor(upper.Pixels(k, side - 1), lower.Pixels(k, 0));
                    upper.SetPixels(k, side - 1, m);
                    lower.SetPixels(k, 0, m);
                }
            }
        }
    };

    // Row b is final once row b + 1 is painted and the seams of row b are
    // blended; the seams of the rows after it do not reach it.
    auto finishRow = [&](int b) {
        blendSeams(b);
        if (input.TextureFinished) {
            // What the host does with a texture (encoding and writing it
            // out) can cost more than painting it: the row's tiles go to the
            // host on the painting's threads.
            ParallelRows(tiles, input.Threads, pump,
                         [&](int a, tRowContext&) { input.TextureFinished(a, b, rows[b][a]); });
        }
        if (!input.KeepTextures) std::vector<TBitmap24>().swap(rows[b]);
    };
    for (int b = 0; b < tiles; ++b) {
        paintRow(b);
        if (b > 0) finishRow(b - 1);
    }
    if (tiles > 0) finishRow(tiles - 1);
    if (defaultHandler) random.Skip(static_cast<uint64_t>(tiles) * lines * side);

    std::vector<TBitmap24> textures;
    if (!input.KeepTextures) return textures;
    textures.reserve(static_cast<size_t>(tiles) * tiles);
    for (int b = 0; b < tiles; ++b) {
        for (int a = 0; a < tiles; ++a) textures.push_back(std::move(rows[b][a]));
    }
    return textures;
}
