// Filling the renderer's height tiles from the height map.

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"

namespace {

// Remainder with the sign of the divisor: 0 .. n - 1 for any value.
int64_t WrapIndex(int64_t value, int64_t n) { return (value % n + n) % n; }

// Tiles hold 16-bit samples; heights beyond that range are held at its ends.
int16_t TileSample(float height) {
    if (std::isnan(height)) return 0;
    return static_cast<int16_t>(std::nearbyint(std::clamp(height, -32768.0f, 32767.0f)));
}

}  // namespace

// The landscape repeats without end: a tile position is taken modulo
// MapSize. Tiles on the renderer's grid (Left and Top multiples of the tile
// size, Size the tile size + 1) read columns and rows up to MapSize itself;
// other tiles, such as those made for a height query, continue into the next
// copy of the landscape rather than beyond the map.
void tGLFractalHDS::StartPreparingData(THeightData* heightData) {
    THeightData& tile = *heightData;
    tile.SetState(THeightDataState::Preparing);
    const THeightSampleType requested = tile.SampleType();
    const int n = maps_.MapSize;
    const tMapOfSingle& heights = maps_.HeightMap;
    const LandscapeSettings& settings = maps_.Settings;
    const int size = tile.Size();
    if (n < 1 || size < 1) {
        tile.SetState(THeightDataState::Empty);
        return;
    }
    if (heights.Side() != n + 1) {
        // Left Empty, so that waiting for the tile ends.
        tile.SetState(THeightDataState::Empty);
        throw Exception("The height map is not (MapSize+1) x (MapSize+1) = " + std::to_string(n + 1) + " x " +
                        std::to_string(n + 1) + " cells");
    }
    tile.Allocate(THeightSampleType::Int16);

    const int x0 = static_cast<int>(WrapIndex(tile.Left(), n));
    const int y0 = static_cast<int>(WrapIndex(tile.Top(), n));
    tile.SetTexCoordMode(TTexCoordMode::PerTile);
    if (settings.LandCover) {
        const int cells = std::max(size - 1, 1);
        tile.SetMaterialName(::TileMaterialName(Name(), x0 / cells, y0 / cells, n / cells));
        const float scale = static_cast<float>(static_cast<double>(n) / cells);
        tile.SetTexCoordScale({scale, scale});
    } else {
        tile.SetMaterialName(settings.MaterialName);
        tile.SetTexCoordScale({static_cast<float>(settings.TextureScale), static_cast<float>(settings.TextureScale)});
    }

    auto mapIndex = [n](int64_t v) { return static_cast<int>(v <= n ? v : WrapIndex(v, n)); };
    int16_t* const* rows = tile.Int16Rows();
    for (int64_t y = y0; y < y0 + size; ++y) {
        const int my = mapIndex(y);
        int16_t* row = rows[y - y0];
        for (int64_t x = x0; x < x0 + size; ++x) {
            row[x - x0] = TileSample(heights[mapIndex(x)][my]);
        }
    }
    tile.SetLowestHeight(maps_.MinHeight);
    tile.SetHighestHeight(maps_.MaxHeight);
    tile.SetState(THeightDataState::Ready);
    if (requested != THeightSampleType::Int16) tile.SetSampleType(requested);
}
