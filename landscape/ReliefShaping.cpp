// The steps that shape the relief after the generator: erosion, terraces,
// sea and the copy of the edges of a tiling landscape.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/RainWalk.h"

// One drop of rain per cell, each running downhill from its cell, lowering
// every cell it leaves and filling the pit where it ends. The drops run one
// after the other: each reads what the ones before it changed.
void tGLCustomRandomHDS::ErodeByRain() {
    SetTask("Rain erosion simulation", 0);
    // Slopes are measured on heights normalised by the range; a flat or
    // unset range gives no slopes to follow.
    if (!(HeightRange > 0) || !std::isfinite(HeightRange)) return;

    const int n = mapSize_;
    const float seaLevel = SeaLevelInMapUnits();
    tRainWalk walk(HeightMap, seaLevel, 0.001 * settings_.RainErosionRate * HeightRange,
                   0.001 * settings_.RainDepositRate * HeightRange, MinHeight, HeightRange);
    for (int y = 0; y <= n; ++y) {
        SetRowProgress(y);
        for (int x = 0; x <= n; ++x) {
            ProcessMessages();
            if (!(HeightMap[x][y] > seaLevel)) continue;
            // The map holds NormalisedHeight of every cell it keeps.
            walk.Run(x, y, x < n && y < n ? walk.Kept(x, y) : NormalisedHeight(x, y));
        }
    }
}

// One weighted smoothing pass in place: cells already smoothed feed the
// cells after them.
void tGLCustomRandomHDS::ErodeByLife() {
    SetTask("Erosion by life", 0);
    const int n = mapSize_;
    for (int y = 0; y <= n; ++y) {
        SetRowProgress(y);
        for (int x = 0; x <= n; ++x) {
            ProcessMessages();
            float s = static_cast<float>(static_cast<double>(HeightMap[x][y]) * settings_.LifeCentreWeight);
            float w = settings_.LifeCentreWeight;
            for (int k = 0; k < 8; ++k) {
                const double h = BoundedHeight(x + Neighbours[k].dx, y + Neighbours[k].dy);
                s = static_cast<float>(s + h * Neighbours[k].weight);
                w = static_cast<float>(static_cast<double>(w) + Neighbours[k].weight);
            }
            HeightMap[x][y] = static_cast<float>(static_cast<double>(s) / w);
        }
    }
}

// Flattens the band of heights around the sea level.
void tGLCustomRandomHDS::ErodeBySea() {
    const double seaLevel = SeaLevelInMapUnits();
    const double band = static_cast<double>(settings_.SeaErosionBand) * kMapUnitsPerHeightUnit;
    for (int x = 0; x <= mapSize_; ++x) {
        for (int y = 0; y <= mapSize_; ++y) {
            ProcessMessages();
            float& h = HeightMap[x][y];
            if (std::abs(h - seaLevel) < band) h = static_cast<float>((h - seaLevel) * 0.3 + seaLevel);
        }
    }
}

void tGLCustomRandomHDS::BuildTerraces() {
    if (settings_.TerraceCount < 1) {
        throw Exception("TerraceCount must be at least 1 when Terraces is on, not " +
                        std::to_string(settings_.TerraceCount));
    }
    const float step =
        static_cast<float>((static_cast<double>(MaxHeight) - SeaLevelInMapUnits()) / settings_.TerraceCount);
    if (!(step > 0) || !std::isfinite(step)) {
        throw Exception("Terraces need the highest height above the sea level");
    }
    for (auto& row : HeightMap) {
        for (float& h : row) {
            const float quotient = static_cast<float>(static_cast<double>(h) / step);
            h = static_cast<float>(std::nearbyint(quotient) * step);
        }
    }
}

// Deep water becomes a flat floor one map unit under the sea level; water
// shallower than the transparency keeps its relief, compressed into that unit.
void tGLCustomRandomHDS::BuildSea() {
    const double seaLevel = SeaLevelInMapUnits();
    const double transparency = SeaTransparencyInMapUnits();
    for (auto& row : HeightMap) {
        for (float& h : row) {
            if (seaLevel - transparency > h) {
                h = static_cast<float>(seaLevel - 1);
            } else if (h < seaLevel) {
                h = static_cast<float>(seaLevel - (seaLevel - h) / transparency);
            }
        }
    }
}

// The last row and column repeat the first, so that opposite tiles match.
void tGLCustomRandomHDS::CopyCyclicEdges() {
    const int n = mapSize_;
    for (int i = 0; i <= n; ++i) {
        HeightMap[i][n] = HeightMap[i][0];
        HeightMap[n][i] = HeightMap[0][i];
    }
}
