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
#include "landscape/RainMap.h"

namespace {

// Hides from the compiler that a condition was computed from values it could
// otherwise put in place of others after the branch (see the walk).
inline bool Opaque(bool condition) {
#if defined(__GNUC__)
    asm("" : "+r"(condition));
#endif
    return condition;
}

}  // namespace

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
    const double erosion = 0.001 * settings_.RainErosionRate * HeightRange;
    const double deposit = 0.001 * settings_.RainDepositRate * HeightRange;
    // The walk compares normalised heights: those of the cells it visits
    // are kept, computed as NormalisedHeight does and updated with every
    // height the rain changes.
    const double minHeight = MinHeight;
    const double heightRange = HeightRange;
    auto normalised = [minHeight, heightRange](float h) {
        return static_cast<float>((static_cast<double>(h) - minHeight) / heightRange * 1000);
    };
    tRainMap map(n);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) map.Set(map.Index(x, y), x, y, normalised(HeightMap[x][y]));
    }
    std::vector<float*> column(static_cast<size_t>(n) + 1);
    for (int x = 0; x <= n; ++x) column[x] = HeightMap[x].data();

    for (int y = 0; y <= n; ++y) {
        SetRowProgress(y);
        for (int x = 0; x <= n; ++x) {
            ProcessMessages();
            float* here = &column[x][y];
            if (!(*here > seaLevel)) continue;
            // A drop may start on row or column n, which a walk never
            // reaches again: its neighbours are those of the cell it wraps
            // to, and its own height has no normalised copy.
            int cx = x == n ? 0 : x;
            int cy = y == n ? 0 : y;
            bool kept = x < n && y < n;
            size_t index = map.Index(cx, cy);
            // The map holds NormalisedHeight of every cell it keeps.
            float ch = kept ? map.At(index) : NormalisedHeight(x, y);
            int steps = 0;
            int back = -1;
            for (;;) {
                // The step goes on in the direction the last drop here took
                // while the check that it is still the steepest runs beside
                // it: the processor predicts the check's branch, and the next
                // step need not wait for the eight slopes. Opaque keeps the
                // compiler from taking the checked direction for the guessed
                // one after the branch, which would make the step wait again.
                int k = map.LastDirection(index);
                int bx, by;
                size_t next = map.NeighbourIndex(index, cx, cy, k, bx, by);
                float bh = map.At(next);
                if (Opaque(!map.IsSteepest(index, ch, back, k, bh))) {
                    k = map.Steepest(index, ch, back);
                    // No neighbour to compare with (heights too far outside the range).
                    if (k < 0) break;
                    map.SetLastDirection(index, k);
                    next = map.NeighbourIndex(index, cx, cy, k, bx, by);
                    bh = map.At(next);
                }
                float* there = &column[bx][by];
                if (*there <= seaLevel) break;
                if (bh < ch) {
                    *here = static_cast<float>(*here - erosion);
                } else {
                    *here = static_cast<float>(*here + std::min(static_cast<double>(*there) - *here, deposit * steps));
                }
                if (kept) map.Set(index, cx, cy, normalised(*here));
                if (!(bh < ch)) break;
                // The next cell lies above the sea: nothing has changed it
                // since it was looked at.
                cx = bx;
                cy = by;
                here = there;
                kept = true;
                index = next;
                ch = bh;
                back = (k + 4) % 8;
                ++steps;
            }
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
