#pragma once
// The walks of the drops of rain in the rain erosion (ErodeByRain): each drop
// runs downhill from its cell, lowering every cell it leaves, and fills the
// pit where it ends.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "landscape/LandscapeMaps.h"
#include "landscape/RainMap.h"

class tRainWalk {
public:
    // Walks on heights, compared as Normalised gives them. Each step lowers
    // the cell it leaves by erosion; a drop that ends in a pit after some
    // steps raises it by deposit per step, up to the neighbour it would have
    // gone to. A drop stops at a neighbour at or below seaLevel.
    tRainWalk(tMapOfSingle& heights, float seaLevel, double erosion, double deposit, double minHeight,
              double heightRange);

    // The height as the walk compares it, computed as NormalisedHeight does.
    float Normalised(float h) const { return normalised_(h); }

    // The normalised height kept for cell (x, y), 0 .. n-1.
    float Kept(int x, int y) const { return map_.At(map_.Index(x, y)); }

    // Runs the drop that starts at cell (x, y), 0 .. n, of normalised height
    // height, until it stops.
    void Run(int x, int y, float height);

private:
    struct tNormalisation {
        double minHeight;
        double heightRange;
        float operator()(float h) const {
            return static_cast<float>((static_cast<double>(h) - minHeight) / heightRange * 1000);
        }
    };

    // Where a drop stands.
    struct tDrop {
        size_t index;  // its cell in the rain map
        int x, y;      // the cell, 0 .. n-1
        float* here;   // the cell's height
        float height;  // the cell's normalised height
        int back;      // the direction of the cell it came from; -1 at its start
        int steps;
    };

    // One step of any drop: from a cell on the map's edge, whose neighbours
    // wrap around, or, unless kept, from a start on row or column n. False
    // when the drop stops.
    bool Step(tDrop& drop, bool kept);

    // Sets the direction the drop from the cell at index will try first to
    // the steepest one.
    void Guess(size_t index);

    // The height of a pit at here filled by a drop after steps steps, up to
    // the neighbour at there at most.
    float Filled(float here, float there, ptrdiff_t steps) const {
        return static_cast<float>(here +
                                  std::min(static_cast<double>(there) - here, deposit_ * static_cast<double>(steps)));
    }

    // Height of cell (x, y), x and y in 0 .. n.
    float* Height(ptrdiff_t x, ptrdiff_t y) const { return heights_ + x * side_ + y; }

    tRainMap map_;
    // The height map, column after column.
    float* heights_;
    ptrdiff_t side_;
    // The neighbour table's steps, as wide as the walk's coordinates.
    ptrdiff_t dx_[8];
    ptrdiff_t dy_[8];
    float seaLevel_;
    double erosion_;
    double deposit_;
    tNormalisation normalised_;
};
