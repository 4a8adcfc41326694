// The edges of a tiling landscape: the last row and column repeat the first.

#include "landscape/LandscapeSteps.h"

void CopyCyclicEdges(tMapOfSingle& heights) {
    const int n = heights.Side() - 1;
    for (int i = 0; i <= n; ++i) {
        heights[i][n] = heights[i][0];
        heights[n][i] = heights[0][i];
    }
}
