// The steps that shape the relief after the generator: erosion, terraces,
// sea and the copy of the edges of a tiling landscape.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "landscape/GLRandomHDS.h"

namespace {

// The normalised heights of the cells 0 .. n-1 along each axis, the ones a
// drop of rain walks on, with a border one cell wide that repeats the
// opposite edge: every cell's eight neighbours then lie at fixed offsets, and
// the walk's wrap-around costs nothing in the step that reads them. Held as
// doubles (each the value of a single), the type the slopes are taken in.
class WrappedHeights {
public:
    WrappedHeights(int n) : n_(n), stride_(static_cast<size_t>(n) + 2), values_(AllocatePages(stride_ * stride_)) {
        for (int k = 0; k < 8; ++k) {
            offsets_[k] = static_cast<ptrdiff_t>(Neighbours[k].dx) * static_cast<ptrdiff_t>(stride_) + Neighbours[k].dy;
        }
    }

    // Index of cell (x, y), x and y in 0 .. n-1.
    size_t Index(int x, int y) const { return (static_cast<size_t>(x) + 1) * stride_ + static_cast<size_t>(y) + 1; }
    float Neighbour(size_t index, int k) const {
        return static_cast<float>(values_[static_cast<size_t>(static_cast<ptrdiff_t>(index) + offsets_[k])]);
    }

    // The table index of the neighbour of the cell at index with the lowest
    // weighted slope from height ch, (height - ch) * weight as a single; ties
    // keep the lower index, back is never chosen, and a slope must lie below
    // 2 to the power 31 to count. -1 if none does. Unrolled, with the slopes
    // taken before they are compared, so that they are not waited for one
    // at a time.
    int Steepest(size_t index, float ch, int back) const {
        const double* centre = values_.get() + index;
        float slopes[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) slopes[k] = static_cast<float>((centre[offsets_[k]] - ch) * kWeights[k]);
        float best = 2147483648.0f;
        int bk = -1;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            if (k != back && slopes[k] < best) {
                best = slopes[k];
                bk = k;
            }
        }
        return bk;
    }

    // Sets cell (x, y) and, for a cell on the edge, its copies in the border.
    void Set(int x, int y, float value) {
        values_[Index(x, y)] = value;
        const bool xEdge = x == 0 || x == n_ - 1;
        const bool yEdge = y == 0 || y == n_ - 1;
        if (!xEdge && !yEdge) return;
        // Border rows and columns: 0 repeats n-1, n+1 repeats 0.
        size_t xs[3] = {static_cast<size_t>(x) + 1};
        size_t ys[3] = {static_cast<size_t>(y) + 1};
        int xCount = 1, yCount = 1;
        if (x == 0) xs[xCount++] = static_cast<size_t>(n_) + 1;
        if (x == n_ - 1) xs[xCount++] = 0;
        if (y == 0) ys[yCount++] = static_cast<size_t>(n_) + 1;
        if (y == n_ - 1) ys[yCount++] = 0;
        for (int i = 0; i < xCount; ++i)
            for (int j = 0; j < yCount; ++j) values_[xs[i] * stride_ + ys[j]] = value;
    }

private:
    static constexpr double kWeights[8] = {kDiagonalWeight, 1, kDiagonalWeight, 1,
                                           kDiagonalWeight, 1, kDiagonalWeight, 1};

    int n_;
    size_t stride_;
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    // Zeroed room for count values. A walk reads three rows at a time, each
    // a page or more apart on a large map: in large pages, where the system
    // offers them, the walk's page look-ups stay cached.
    static std::unique_ptr<double[], Free> AllocatePages(size_t count) {
        size_t bytes = count * sizeof(double);
        void* memory = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr size_t kLargePage = size_t{2} << 20;
        if (bytes >= kLargePage) {
            bytes = (bytes + kLargePage - 1) / kLargePage * kLargePage;
            memory = std::aligned_alloc(kLargePage, bytes);
            if (memory) {
                madvise(memory, bytes, MADV_HUGEPAGE);
                std::memset(memory, 0, bytes);
            }
        }
#endif
        if (!memory) memory = std::calloc(count, sizeof(double));
        if (!memory) throw std::bad_alloc();
        return std::unique_ptr<double[], Free>(static_cast<double*>(memory));
    }

    std::unique_ptr<double[], Free> values_;
    ptrdiff_t offsets_[8];
};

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
    WrappedHeights normal(n);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) normal.Set(x, y, normalised(HeightMap[x][y]));
    }
    std::vector<float*> column(static_cast<size_t>(n) + 1);
    for (int x = 0; x <= n; ++x) column[x] = HeightMap[x].data();
    // A step off the edge of 0 .. n-1 comes back on the other side.
    auto wrap = [n](int v) { return v < 0 ? v + n : (v >= n ? v - n : v); };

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
            size_t index = normal.Index(cx, cy);
            float ch = NormalisedHeight(x, y);
            int steps = 0;
            int back = -1;
            for (;;) {
                const int bk = normal.Steepest(index, ch, back);
                // No neighbour to compare with (heights too far outside the range).
                if (bk < 0) break;
                const int bx = wrap(cx + Neighbours[bk].dx);
                const int by = wrap(cy + Neighbours[bk].dy);
                const float bh = normal.Neighbour(index, bk);
                const float next = column[bx][by];
                if (next <= seaLevel) break;
                if (bh < ch) {
                    *here = static_cast<float>(*here - erosion);
                } else {
                    *here = static_cast<float>(*here + std::min(static_cast<double>(next) - *here, deposit * steps));
                }
                if (kept) normal.Set(cx, cy, normalised(*here));
                if (!(bh < ch)) break;
                // The next cell lies above the sea: nothing has changed it
                // since it was looked at.
                cx = bx;
                cy = by;
                here = &column[bx][by];
                kept = true;
                index = normal.Index(bx, by);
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
