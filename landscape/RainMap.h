#pragma once
// The map a drop of rain walks on in the rain erosion (ErodeByRain): the
// normalised heights of the cells, the direction each cell was last left by,
// and the choice of the steepest direction.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "landscape/LandscapeMaps.h"

struct tFreePages {
    void operator()(void* p) const { std::free(p); }
};
// Zeroed room for bytes bytes, in large pages where the system offers them
// (see RainMap.cpp); freed with std::free. Throws std::bad_alloc.
void* AllocateZeroedPages(size_t bytes);

// The map a drop of rain walks on. The normalised heights of the cells
// 0 .. n-1 along each axis lie in one flat array with a border one cell wide
// that repeats the opposite edge: every cell's eight neighbours then lie at
// fixed offsets, and the walk's wrap-around costs nothing in the step that
// reads them. Beside them, for every cell, the direction a drop last left it
// by: drops run down the channels the drops before them took, so that
// direction is nearly always the steepest again. The same byte marks the
// cells of the map's edge and the cells where a drop ended.
class tRainMap {
public:
    explicit tRainMap(int n)
        : n_(n),
          stride_(static_cast<ptrdiff_t>(n) + 2),
          values_(static_cast<float*>(AllocateZeroedPages(Cells() * sizeof(float)))),
          directions_(static_cast<uint8_t*>(AllocateZeroedPages(Cells()))) {
        for (int k = 0; k < 8; ++k) offsets_[k] = Neighbours[k].dx * stride_ + Neighbours[k].dy;
        for (int i = 0; i < n; ++i) {
            for (const int edge : {0, n - 1}) {
                directions_[Index(i, edge)] = kEdge;
                directions_[Index(edge, i)] = kEdge;
            }
        }
    }

    // The parts of a cell's Guide: its last direction; kEdge on the map's
    // edge, where some neighbours lie in the border and a new height must be
    // copied there; kEnd where the last drop that reached the cell ended,
    // most often in a pit it filled level with the neighbour in that
    // direction.
    static constexpr unsigned kDirection = 7;
    static constexpr unsigned kEdge = 8;
    static constexpr unsigned kEnd = 16;

    int Size() const { return n_; }

    // Index of cell (x, y), x and y in 0 .. n-1.
    size_t Index(int x, int y) const { return static_cast<size_t>((static_cast<ptrdiff_t>(x) + 1) * stride_ + y + 1); }
    // The neighbour in direction k of a cell off the map's edge.
    size_t InsideNeighbourIndex(size_t index, int k) const {
        return static_cast<size_t>(static_cast<ptrdiff_t>(index) + offsets_[k]);
    }
    // The cell's neighbour in direction k of the neighbour table, wrapped into 0 .. n-1.
    size_t NeighbourIndex(size_t index, int x, int y, int k, int& nx, int& ny) const {
        nx = x + Neighbours[k].dx;
        ny = y + Neighbours[k].dy;
        if (static_cast<unsigned>(nx) < static_cast<unsigned>(n_) &&
            static_cast<unsigned>(ny) < static_cast<unsigned>(n_))
            return static_cast<size_t>(static_cast<ptrdiff_t>(index) + offsets_[k]);
        nx = nx < 0 ? nx + n_ : (nx >= n_ ? nx - n_ : nx);
        ny = ny < 0 ? ny + n_ : (ny >= n_ ? ny - n_ : ny);
        return Index(nx, ny);
    }

    float At(size_t index) const { return values_[index]; }
    // Sets a cell off the map's edge, which has no copies in the border.
    void SetInside(size_t index, float value) { values_[index] = value; }
    // Sets cell (x, y) at index and, for a cell on the edge, its copies in the border.
    void Set(size_t index, int x, int y, float value) {
        values_[index] = value;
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
            for (int j = 0; j < yCount; ++j) values_[xs[i] * static_cast<size_t>(stride_) + ys[j]] = value;
    }

    // The last direction, with kEdge and kEnd where they apply.
    unsigned Guide(size_t index) const { return directions_[index]; }
    int LastDirection(size_t index) const { return static_cast<int>(Guide(index) & kDirection); }
    // Sets the last direction and clears kEnd.
    void SetLastDirection(size_t index, int k) {
        directions_[index] = static_cast<uint8_t>((Guide(index) & kEdge) | static_cast<unsigned>(k));
    }
    // Sets the last direction of a cell off the map's edge where a drop ended.
    void SetEnd(size_t index, int k) { directions_[index] = static_cast<uint8_t>(kEnd | static_cast<unsigned>(k)); }

    // The weighted slope from height ch to height h in direction k, as the
    // walk compares slopes: (h - ch) * weight, taken in double, as a single.
    static float Slope(float h, float ch, int k) {
        return static_cast<float>((static_cast<double>(h) - ch) * kWeights[k]);
    }

    // The direction from the cell at index with the lowest slope from height
    // ch; ties keep the lower direction, back is never chosen, and a slope
    // must lie below 2 to the power 31 to count. -1 if none does: the same
    // choice as one pass in table order. Mostly a failed check (Rivals) comes
    // here, but its eight slopes cost a tenth of the walk when taken one by one.
    int Steepest(size_t index, float ch, int back) const {
#if defined(__SSE2__)
        return SteepestFourWide(index, ch, back);
#else
        return SteepestInPairs(index, ch, back);
#endif
    }

    // True only if Steepest(index, ch, back) is k, whose neighbour has height
    // kh; false when it cannot tell at once.
    bool IsSteepest(size_t index, float ch, int back, int k, float kh) const {
        return Rivals(index, ch, back, k, kh) == 0;
    }

    // The directions, as bits (see kBit), whose slopes might be as low as
    // k's or lower: none only if Steepest(index, ch, back) is k, whose
    // neighbour has height kh. Every other slope must lie clearly above k's.
    // The slopes are taken in single precision: those to the straight
    // neighbours exactly (a difference of two singles rounds to the same
    // single through a double), the diagonal ones, k's included, within a
    // few units in the last place of the walk's own. The margin is far wider
    // than that, so a slope that passes is above k's however it is rounded;
    // near ties, NaNs and infinities count as rivals and are left to
    // Steepest. back and k come as wide as the walk holds them: they index
    // tables, and a narrower type would cost a conversion in every step.
    unsigned Rivals(size_t index, float ch, ptrdiff_t back, ptrdiff_t k, float kh) const {
#if defined(__SSE2__)
        // k's slope as its lane below takes it: one just below 2 to the
        // power 31 might reach it in the walk's own rounding.
        const float slope = (kh - ch) * kSingleWeights[k];
        if (!(slope < kNoSlope - 0x1p11f)) return kAllDirections;
        __m128 straight, diagonal;
        Rises(index, ch, straight, diagonal);
        diagonal = _mm_mul_ps(diagonal, _mm_load_ps(kDiagonalWeights));
        const __m128 bar = _mm_set1_ps(slope + (std::fabs(slope) * 0x1p-20f + 0x1p-126f));
        const unsigned notAbove = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpngt_ps(straight, bar)) |
                                                        (_mm_movemask_ps(_mm_cmpngt_ps(diagonal, bar)) << 4));
        // k's own lane is never above its bar.
        return LeaveOut(notAbove, back, k);
#else
        (void)kh;
        return Steepest(index, ch, static_cast<int>(back)) == k ? 0 : kAllDirections;
#endif
    }

    // True only if Steepest(index, ch, back) is k, whose neighbour has height
    // kh, and leads up or level: a drop ends here. A level k is compared
    // exactly: the slopes of level neighbours are 0 in any precision, and a
    // level neighbour after k in table order leaves k the choice. (Between
    // infinite heights there is no slope at all.)
    bool EndsHere(size_t index, float ch, int back, int k, float kh) const {
        if (kh == ch) return std::isfinite(ch) && LevelRivals(index, ch, back, k) == 0;
        return kh > ch && Rivals(index, ch, back, k, kh) == 0;
    }

private:
    // The directions, as bits, that would keep the level direction k from
    // being chosen: those that lead down (NaN included), and level ones
    // before k in table order, back left out.
    unsigned LevelRivals(size_t index, float ch, int back, int k) const {
#if defined(__SSE2__)
        __m128 straight, diagonal;
        Rises(index, ch, straight, diagonal);
        const __m128 zero = _mm_setzero_ps();
        const unsigned notAbove = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpngt_ps(straight, zero)) |
                                                        (_mm_movemask_ps(_mm_cmpngt_ps(diagonal, zero)) << 4));
        const unsigned below = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpnge_ps(straight, zero)) |
                                                     (_mm_movemask_ps(_mm_cmpnge_ps(diagonal, zero)) << 4));
        const unsigned after = kAfter[static_cast<unsigned>(k)];
        // k's own lane is level, so not above.
        return LeaveOut((notAbove & ~after) | (below & after), back, k);
#else
        return Steepest(index, ch, back) == k ? 0 : kAllDirections;
#endif
    }

#if defined(__SSE2__)
    // The heights of the neighbours of the cell at index above ch, in the
    // directions 1, 3, 5, 7 and 0, 2, 4, 6.
    void Rises(size_t index, float ch, __m128& straight, __m128& diagonal) const {
        const float* c = values_.get() + index;
        const float* up = c - stride_;    // x - 1
        const float* down = c + stride_;  // x + 1
        const __m128 level = _mm_set1_ps(ch);
        straight = _mm_sub_ps(_mm_setr_ps(c[-1], down[0], c[1], up[0]), level);
        diagonal = _mm_sub_ps(_mm_setr_ps(up[-1], down[-1], down[1], up[1]), level);
    }
#endif

    // The directions found, as bits, with back left out and k's own bit,
    // which is always found, flipped: that leaves k out, and sets it when k
    // is back, which is never chosen.
    static unsigned LeaveOut(unsigned found, ptrdiff_t back, ptrdiff_t k) {
        return (found & ~kBit[back + 1]) ^ kBit[k + 1];
    }

    // Steepest where four-wide arithmetic is missing: the lowest of the
    // eight comes in three rounds of pairs, each pair keeping its lower
    // direction unless the higher one is strictly lower.
    int SteepestInPairs(size_t index, float ch, int back) const {
        const float* centre = values_.get() + index;
        float slopes[8];
        for (int k = 0; k < 8; ++k) {
            const float slope = Slope(centre[offsets_[k]], ch, k);
            // A slope that cannot count (NaN included) becomes infinite.
            slopes[k] = k != back && slope < kNoSlope ? slope : kInfinity;
        }
        int lowest[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        for (int width = 1; width < 8; width *= 2) {
            for (int i = 0; i < 8; i += 2 * width) {
                if (slopes[i + width] < slopes[i]) {
                    slopes[i] = slopes[i + width];
                    lowest[i] = lowest[i + width];
                }
            }
        }
        return slopes[0] < kNoSlope ? lowest[0] : -1;
    }

#if defined(__SSE2__)
    // Steepest four slopes at a time, the same slopes to the bit: those to
    // the straight neighbours in single precision (exact, see IsSteepest),
    // the diagonal ones in double as Slope takes them. The lowest slope that
    // counts is found first, then the lowest direction that has it: the first
    // in table order, as the plain rule keeps it (-0 and +0 are equal there too).
    int SteepestFourWide(size_t index, float ch, int back) const {
        const float* c = values_.get() + index;
        const float* up = c - stride_;    // x - 1
        const float* down = c + stride_;  // x + 1
        // Directions 1, 3, 5, 7 and 0, 2, 4, 6.
        const __m128 straight = _mm_sub_ps(_mm_setr_ps(c[-1], down[0], c[1], up[0]), _mm_set1_ps(ch));
        const __m128d level = _mm_set1_pd(static_cast<double>(ch));
        const __m128d weight = _mm_set1_pd(kDiagonalWeight);
        const __m128d diagonalLow = _mm_mul_pd(
            _mm_sub_pd(_mm_setr_pd(static_cast<double>(up[-1]), static_cast<double>(down[-1])), level), weight);
        const __m128d diagonalHigh = _mm_mul_pd(
            _mm_sub_pd(_mm_setr_pd(static_cast<double>(down[1]), static_cast<double>(up[1])), level), weight);
        const __m128 diagonal = _mm_movelh_ps(_mm_cvtpd_ps(diagonalLow), _mm_cvtpd_ps(diagonalHigh));
        // Back, and slopes that cannot count (NaN included), become infinite.
        const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
        const int backBits = static_cast<int>(kBit[back + 1]);
        const __m128 backStraight =
            _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(backBits), laneBits), laneBits));
        const __m128 backDiagonal =
            _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(backBits >> 4), laneBits), laneBits));
        const __m128 noSlope = _mm_set1_ps(kNoSlope);
        const __m128 infinity = _mm_set1_ps(kInfinity);
        const __m128 dropStraight = _mm_or_ps(backStraight, _mm_cmpnlt_ps(straight, noSlope));
        const __m128 dropDiagonal = _mm_or_ps(backDiagonal, _mm_cmpnlt_ps(diagonal, noSlope));
        const __m128 s = _mm_or_ps(_mm_andnot_ps(dropStraight, straight), _mm_and_ps(dropStraight, infinity));
        const __m128 d = _mm_or_ps(_mm_andnot_ps(dropDiagonal, diagonal), _mm_and_ps(dropDiagonal, infinity));
        __m128 lowest = _mm_min_ps(s, d);
        lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(1, 0, 3, 2)));
        lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(2, 3, 0, 1)));
        if (!(_mm_cvtss_f32(lowest) < kNoSlope)) return -1;
        // The directions with the lowest slope: straight ones at odd bits, diagonal ones at even bits.
        static constexpr int kSpread[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                            0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};
        const int directions =
            kSpread[_mm_movemask_ps(_mm_cmpeq_ps(d, lowest))] | kSpread[_mm_movemask_ps(_mm_cmpeq_ps(s, lowest))] << 1;
        return __builtin_ctz(static_cast<unsigned>(directions));
    }
#endif

    // The bit of each direction, straight ones 0 .. 3 (1, 3, 5, 7) and
    // diagonal ones 4 .. 7 (0, 2, 4, 6), as the four-wide checks hold them;
    // none for back -1.
    static constexpr unsigned kBit[9] = {0, 1 << 4, 1 << 0, 1 << 5, 1 << 1, 1 << 6, 1 << 2, 1 << 7, 1 << 3};
    static constexpr unsigned kAllDirections = 0xff;
    alignas(16) static constexpr float kDiagonalWeights[4] = {kDiagonalWeight, kDiagonalWeight, kDiagonalWeight,
                                                              kDiagonalWeight};
    // The directions after k in table order, as bits.
    static constexpr std::array<unsigned, 8> kAfter = [] {
        std::array<unsigned, 8> after{};
        for (int k = 0; k < 8; ++k) {
            for (int later = k + 1; later < 8; ++later) after[k] |= kBit[later + 1];
        }
        return after;
    }();
    static constexpr double kWeights[8] = {kDiagonalWeight, 1, kDiagonalWeight, 1,
                                           kDiagonalWeight, 1, kDiagonalWeight, 1};
    static constexpr float kSingleWeights[8] = {kDiagonalWeight, 1, kDiagonalWeight, 1,
                                                kDiagonalWeight, 1, kDiagonalWeight, 1};
    static constexpr float kNoSlope = 2147483648.0f;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    size_t Cells() const { return static_cast<size_t>(stride_ * stride_); }

    int n_;
    ptrdiff_t stride_;
    std::unique_ptr<float[], tFreePages> values_;
    std::unique_ptr<uint8_t[], tFreePages> directions_;
    ptrdiff_t offsets_[8];
};
