// The erosion by life: one weighted smoothing pass in place.

#include "landscape/LandscapeSteps.h"

// Replaces each height by a weighted mean of itself, counted centreWeight times, and the neighbour
// table's first eight entries. Cells run one after another along x, then y, on the calling thread,
// because each result feeds later cells, so another order would change the relief.
void ErodeByLife(tMapOfSingle& heights, bool cyclic, float centreWeight, tBuildProgress& progress) {
    progress.StartTask("Erosion by life", 0);
    const int n = heights.Side() - 1;
    for (int y = 0; y <= n; ++y) {
        progress.StartRow(y, n);
        for (int x = 0; x <= n; ++x) {
            progress.Pump();
            float s = static_cast<float>(static_cast<double>(heights[x][y]) * centreWeight);
            float w = centreWeight;
            for (int k = 0; k < 8; ++k) {
                const double h = BoundedHeight(heights, cyclic, x + Neighbours[k].dx, y + Neighbours[k].dy);
                // The sum is rounded to single precision after every neighbour, so the table's
                // order can affect the last bits.
                s = static_cast<float>(s + h * Neighbours[k].weight);
                w = static_cast<float>(static_cast<double>(w) + Neighbours[k].weight);
            }
            heights[x][y] = static_cast<float>(static_cast<double>(s) / w);
        }
    }
}
