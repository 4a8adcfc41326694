// The light map: the diffuse light of every cell, spread over the cell's
// block of texels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "landscape/LandscapeSteps.h"
#include "landscape/LightVectors.h"
#include "landscape/ParallelRows.h"

namespace {

// The side of the light map of a map of side cells; throws Exception for a
// texture scale below 1 or a side beyond 32768 texels.
int LightMapSide(int cells, int textureScale) {
    if (textureScale < 1) throw Exception("TextureScale must be at least 1 for the light map");
    const int64_t side = static_cast<int64_t>(cells) * textureScale;
    if (side > 32768) throw Exception("A light map of side " + std::to_string(side) + " is too large");
    return static_cast<int>(side);
}

}  // namespace

bool CanNormaliseLightDirection(const TVector& lightDirection) {
    const TVector unit = Normalised(lightDirection);
    const float length = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
    return std::isfinite(length) && std::abs(length - 1.0f) < 1e-3f;
}

// Faces turned away from the light are lit as much as those turned to it.
tMapOfSingle DiffuseLight(const tMapOfVector& normals, const TVector& lightDirection, int threads,
                          tBuildProgress& progress) {
    progress.StartTask("Light-map computation", 0);
    const int n = normals.Side() - 1;
    const TVector light = TowardsLight(lightDirection);
    tMapOfSingle cellLight(n + 1, 0.0f);
    ParallelRows(
        n + 1, threads, [&progress] { progress.Pump(); },
        [&](int i, tRowContext& context) {
            if (context.OnCaller()) progress.StartRow(i, n);
            for (int j = 0; j <= n; ++j) {
                context.Pump();
                cellLight[i][j] = std::abs(DotProduct4(normals[i][j], light));
            }
        });
    return cellLight;
}

tMapOfSingle SpreadCellLight(const tMapOfSingle& cellLight, int textureScale, int threads, tLightMapLayout layout) {
    const int ts = textureScale;
    const int cells = cellLight.Side();
    tMapOfSingle lightMap(LightMapSide(cells, ts), 0.0f);
    if (layout == tLightMapLayout::ByRows) {
        // The ts rows of cell row j: the cells (i, j) each ts times over.
        ParallelRows(cells, threads, {}, [&](int j, tRowContext&) {
            float* first = lightMap[j * ts];
            for (int i = 0; i < cells; ++i) std::fill(first + i * ts, first + (i + 1) * ts, cellLight[i][j]);
            for (int b = j * ts + 1; b < (j + 1) * ts; ++b) std::copy(first, first + lightMap.Side(), lightMap[b]);
        });
        return lightMap;
    }
    // Cell (i, j) writes only its own block of texels.
    ParallelRows(cells, threads, {}, [&](int i, tRowContext&) {
        for (int j = 0; j < cells; ++j) {
            const float value = cellLight[i][j];
            for (int a = i * ts; a < (i + 1) * ts; ++a) {
                float* column = lightMap[a];
                for (int b = j * ts; b < (j + 1) * ts; ++b) column[b] = value;
            }
        }
    });
    return lightMap;
}

tMapOfSingle FillLightMap(int mapSize, int textureScale) {
    if (textureScale < 0) throw Exception("TextureScale must not be negative, not " + std::to_string(textureScale));
    const int64_t side = static_cast<int64_t>(mapSize + 1) * textureScale;
    if (side > 32768) throw Exception("A light map of side " + std::to_string(side) + " is too large");
    return tMapOfSingle(static_cast<int>(side), 1.0f);
}
