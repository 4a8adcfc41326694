#pragma once
// Land cover: one painted, lit ground texture per terrain tile. Each texel's
// colour comes from a handler that sees its position, interpolated height
// and normal; the default paints water blue and land green, each brightened
// by a draw of the random stream.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Random.h"
#include "base/VectorGeometry.h"
#include "landscape/BuildProgress.h"
#include "landscape/LandscapeMaps.h"
#include "scene/Bitmap24.h"

// Colour of the ground texture texel (x, y), of interpolated height z in map
// units and the cell's normal: the handler sets colour (red, green, blue,
// alpha in 0 .. 1).
using tDrawTexture = std::function<void(int x, int y, double z, const TVector& normal, TVector& colour)>;

// Called with tile (a, b)'s texture as soon as it is final, row of tiles after
// row of tiles (b). The tiles of one row are handed over on the painting's
// threads, several at once and in no fixed order, so the handler must be safe
// to call that way; all of row b are handed over before any of row b + 1.
using tTextureFinished = std::function<void(int a, int b, const TBitmap24& texture)>;

// What the painting reads.
struct tLandCoverInput {
    const tMapOfSingle* Heights = nullptr;
    bool Cyclic = true;
    // Read only by a handler other than the default; may be null without one.
    const tMapOfVector* Normals = nullptr;
    const tMapOfSingle* LightMap = nullptr;
    tLightMapLayout LightMapLayout = tLightMapLayout::ByColumns;
    // Map cells along each side of one tile (the renderer's tile size).
    int TileSize = 0;
    int TextureScale = 1;
    TVector LightColor{1, 1, 1, 0};
    float AmbientLight = 0.5f;
    float SeaLevel = 0;  // height units, as the default handler compares
    // Null: the default handler, which draws one number per texel.
    tDrawTexture DrawTexture;
    tTextureFinished TextureFinished;
    // Keep the textures and return them; otherwise each is released once handed over.
    bool KeepTextures = true;
    int Threads = 0;
};

// Paints one 24-bit texture of TileSize x TextureScale texels a side per tile
// (MapSize div TileSize tiles along each side), lit by the light map, and
// blends the borders of neighbouring textures (not the wrap-around ones).
// Returns them as [b * tiles + a] (empty unless KeepTextures). The default
// handler draws one number per texel from random, in the order texel (px, py)
// of tile (a, b) is painted: rows of tiles, tiles, scan lines, columns.
std::vector<TBitmap24> PaintLandCover(const tLandCoverInput& input, tRandomStream& random, tBuildProgress& progress);

// Each channel of the two 0x00BBGGRR colours: their sum shifted right by one.
TColor AverageColor(TColor c1, TColor c2);

// Name of the material of tile (a, b) of a landscape named name: the name
// followed by a and b ("RandomLandscape112" for tile (1, 2)). With ten or more
// tiles per side the numbers are each preceded by an underscore
// ("RandomLandscape1_1_12"), so that no two tiles share a name.
std::string TileMaterialName(const std::string& name, int a, int b, int tilesPerSide);
