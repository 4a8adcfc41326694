// The steps that shape the relief after the generator: erosion, terraces,
// sea and the copy of the edges of a tiling landscape.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "landscape/GLRandomHDS.h"

// One drop of rain per cell, each running downhill from its cell, lowering
// every cell it leaves and filling the pit where it ends.
void tGLCustomRandomHDS::ErodeByRain() {
    SetTask("Rain erosion simulation", 0);
    // Slopes are measured on heights normalised by the range; a flat or
    // unset range gives no slopes to follow.
    if (!(HeightRange > 0) || !std::isfinite(HeightRange)) return;

    const int n = mapSize_;
    const double erosion = 0.001 * rainErosionRate_ * HeightRange;
    const double deposit = 0.001 * rainDepositRate_ * HeightRange;
    // The walk only visits cells 0 .. n-1 along each axis. It compares
    // normalised heights: those of these cells are kept here, computed as
    // NormalisedHeight does and updated with every height the rain changes.
    const double minHeight = MinHeight;
    const double heightRange = HeightRange;
    auto normalised = [minHeight, heightRange](float h) {
        return static_cast<float>((static_cast<double>(h) - minHeight) / heightRange * 1000);
    };
    const size_t side = static_cast<size_t>(n);
    std::vector<float> normal(side * side);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            normal[static_cast<size_t>(x) * side + static_cast<size_t>(y)] = normalised(HeightMap[x][y]);
    }
    // A step from a cell in 0 .. n (only a walk's start may lie at n) to its
    // neighbour, wrapped into 0 .. n-1: (n + c + d) mod n.
    auto wrap = [n](int v) { return v < 0 ? v + n : (v >= n ? v - n : v); };
    for (int y = 0; y <= n; ++y) {
        SetRowProgress(y);
        for (int x = 0; x <= n; ++x) {
            ProcessMessages();
            int cx = x, cy = y;
            float ch = NormalisedHeight(cx, cy);
            int steps = 0;
            int back = -1;
            while (HeightMap[cx][cy] > seaLevel_) {
                float best = 2147483648.0f;
                int bx = -1, by = -1, bk = -1;
                float bh = 0;
                for (int k = 0; k < 8; ++k) {
                    if (k == back) continue;
                    // The walk always wraps around the map edges.
                    const int nx = wrap(cx + Neighbours[k].dx);
                    const int ny = wrap(cy + Neighbours[k].dy);
                    const float nh = normal[static_cast<size_t>(nx) * side + static_cast<size_t>(ny)];
                    const float slope = static_cast<float>((static_cast<double>(nh) - ch) * Neighbours[k].weight);
                    if (slope < best) {
                        best = slope;
                        bx = nx;
                        by = ny;
                        bh = nh;
                        bk = k;
                    }
                }
                // No neighbour to compare with (heights too far outside the range).
                if (bk < 0) break;
                if (HeightMap[bx][by] <= seaLevel_) break;
                float& here = HeightMap[cx][cy];
                if (bh < ch) {
                    here = static_cast<float>(here - erosion);
                } else {
                    here = static_cast<float>(here +
                                              std::min(static_cast<double>(HeightMap[bx][by]) - here, deposit * steps));
                }
                if (cx < n && cy < n)
                    normal[static_cast<size_t>(cx) * side + static_cast<size_t>(cy)] = normalised(here);
                if (!(bh < ch)) break;
                cx = bx;
                cy = by;
                ch = bh;
                back = (bk + 4) % 8;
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
            float s = static_cast<float>(static_cast<double>(HeightMap[x][y]) * lifeCentreWeight_);
            float w = lifeCentreWeight_;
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
    const double seaLevel = seaLevel_;
    const double band = static_cast<double>(seaErosionBand_) * kMapUnitsPerHeightUnit;
    for (int x = 0; x <= mapSize_; ++x) {
        for (int y = 0; y <= mapSize_; ++y) {
            ProcessMessages();
            float& h = HeightMap[x][y];
            if (std::abs(h - seaLevel) < band) h = static_cast<float>((h - seaLevel) * 0.3 + seaLevel);
        }
    }
}

void tGLCustomRandomHDS::BuildTerraces() {
    if (terraceCount_ < 1) {
        throw Exception("TerraceCount must be at least 1 when Terraces is on, not " + std::to_string(terraceCount_));
    }
    const float step = static_cast<float>((static_cast<double>(MaxHeight) - seaLevel_) / terraceCount_);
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
    const double seaLevel = seaLevel_;
    const double transparency = seaTransparency_;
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
