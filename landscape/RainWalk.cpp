#include "landscape/RainWalk.h"

namespace {

// Hides from the compiler that a value was computed from values it could
// otherwise put in place of others after a branch on it (see Run).
inline unsigned Opaque(unsigned value) {
#if defined(__GNUC__)
    asm("" : "+r"(value));
#endif
    return value;
}

}  // namespace

tRainWalk::tRainWalk(tMapOfSingle& heights, float seaLevel, double erosion, double deposit, double minHeight,
                     double heightRange)
    : map_(heights.Side() - 1),
      heights_(heights.Cells().data()),
      side_(heights.Side()),
      seaLevel_(seaLevel),
      erosion_(erosion),
      deposit_(deposit),
      normalised_{minHeight, heightRange} {
    for (int k = 0; k < 8; ++k) {
        dx_[k] = Neighbours[k].dx;
        dy_[k] = Neighbours[k].dy;
    }
    const int n = map_.Size();
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) map_.Set(map_.Index(x, y), x, y, Normalised(heights[x][y]));
    }
}

void tRainWalk::Run(int x, int y, float height) {
    // A drop may start on row or column n, which a walk never reaches again:
    // its neighbours are those of the cell it wraps to, and its own height
    // has no normalised copy.
    const int n = map_.Size();
    const int cx = x == n ? 0 : x;
    const int cy = y == n ? 0 : y;
    // The next drop starts beside this one, at a cell whose last direction
    // is often out of date: the steepest one is found now, while this drop
    // walks, and the next drop's first check mostly passes.
    if (x + 1 < n) Guess(map_.Index(x + 1, cy));
    tDrop drop{map_.Index(cx, cy), cx, cy, Height(x, y), height, -1, 0};
    if ((x == n || y == n) && !Step(drop, false)) return;

    size_t index = drop.index;
    ptrdiff_t bx = drop.x;
    ptrdiff_t by = drop.y;
    float* here = drop.here;
    float ch = drop.height;
    ptrdiff_t back = drop.back;
    ptrdiff_t steps = drop.steps;
    // The normalised height of the cell the drop left is stored one step
    // late, once the next cell's neighbours are read: it is the one neighbour
    // their check leaves out, and the check need not wait for it.
    size_t left = index;
    float leftHeight = map_.At(index);
    // Local copies of values the walk's stores never change: the compiler
    // would otherwise load them again after every store to a height.
    const float seaLevel = seaLevel_;
    float* const heights = heights_;
    const ptrdiff_t side = side_;
    const double erosion = erosion_;
    const tNormalisation normalised = normalised_;
    for (;;) {
        unsigned guide = map_.Guide(index);
        if (guide >= tRainMap::kEdge) [[unlikely]] {
            if (guide & tRainMap::kEdge) {
                map_.SetInside(left, leftHeight);
                drop = {index, static_cast<int>(bx),   static_cast<int>(by),   here,
                        ch,    static_cast<int>(back), static_cast<int>(steps)};
                if (!Step(drop, true)) return;
                index = drop.index, bx = drop.x, by = drop.y, here = drop.here;
                ch = drop.height, back = drop.back, steps = drop.steps;
                left = index;
                leftHeight = map_.At(index);
                continue;
            }
            // The last drop here ended here. Most drops that reach the cell
            // end here too, level with the same neighbour once the drops
            // before them filled the pit: that tie is settled at once.
            const int k = static_cast<int>(guide & tRainMap::kDirection);
            const size_t next = map_.InsideNeighbourIndex(index, k);
            if (map_.EndsHere(index, ch, static_cast<int>(back), k, map_.At(next))) {
                map_.SetInside(left, leftHeight);
                const float* there = heights + (bx + dx_[k]) * side + by + dy_[k];
                if (*there <= seaLevel) return;
                *here = Filled(*here, *there, steps);
                map_.SetInside(index, normalised(*here));
                return;
            }
            map_.SetLastDirection(index, k);
            guide = static_cast<unsigned>(k);
        }
        // The step goes on in the direction the last drop here took while
        // the check that it is still the steepest runs beside it: the
        // processor predicts the check's branch, and the next step need not
        // wait for the eight slopes. Opaque keeps the compiler from taking
        // the checked direction for the guessed one after the branch, which
        // would make the step wait again.
        ptrdiff_t k = guide;
        size_t next = map_.InsideNeighbourIndex(index, static_cast<int>(k));
        float bh = map_.At(next);
        if (Opaque(map_.Rivals(index, ch, back, k, bh)) != 0) [[unlikely]] {
            k = map_.Steepest(index, ch, static_cast<int>(back));
            // No neighbour to compare with (heights too far outside the range).
            if (k < 0) {
                map_.SetInside(left, leftHeight);
                return;
            }
            map_.SetLastDirection(index, static_cast<int>(k));
            next = map_.InsideNeighbourIndex(index, static_cast<int>(k));
            bh = map_.At(next);
        }
        map_.SetInside(left, leftHeight);
        bx += dx_[k];
        by += dy_[k];
        float* there = heights + bx * side + by;
        if (*there <= seaLevel) [[unlikely]]
            return;
        const bool down = bh < ch;
        *here = down ? static_cast<float>(*here - erosion) : Filled(*here, *there, steps);
        if (!down) [[unlikely]] {
            map_.SetInside(index, normalised(*here));
            map_.SetEnd(index, static_cast<int>(k));
            return;
        }
        // The next cell lies above the sea: nothing has changed it since it
        // was looked at.
        left = index;
        leftHeight = normalised(*here);
        here = there;
        index = next;
        ch = bh;
        back = k ^ 4;
        ++steps;
    }
}

// Kept out of Run's loop, which it would crowd.
[[gnu::noinline]] bool tRainWalk::Step(tDrop& drop, bool kept) {
    int k = map_.LastDirection(drop.index);
    int bx, by;
    size_t next = map_.NeighbourIndex(drop.index, drop.x, drop.y, k, bx, by);
    float bh = map_.At(next);
    if (!map_.IsSteepest(drop.index, drop.height, drop.back, k, bh)) {
        k = map_.Steepest(drop.index, drop.height, drop.back);
        if (k < 0) return false;
        map_.SetLastDirection(drop.index, k);
        next = map_.NeighbourIndex(drop.index, drop.x, drop.y, k, bx, by);
        bh = map_.At(next);
    }
    float* there = Height(bx, by);
    if (*there <= seaLevel_) return false;
    const bool down = bh < drop.height;
    *drop.here = down ? static_cast<float>(*drop.here - erosion_) : Filled(*drop.here, *there, drop.steps);
    if (kept) map_.Set(drop.index, drop.x, drop.y, Normalised(*drop.here));
    if (!down) return false;
    drop = {next, bx, by, there, bh, (k + 4) % 8, drop.steps + 1};
    return true;
}

void tRainWalk::Guess(size_t index) {
    const int k = map_.Steepest(index, map_.At(index), -1);
    if (k >= 0) map_.SetLastDirection(index, k);
}
