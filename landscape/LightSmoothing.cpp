// The smoothing of the light map: passes of the neighbour table's weighted
// mean, in place.

#include <atomic>
#include <functional>

#include "base/Rounding.h"
#include "landscape/LandscapeSteps.h"
#include "landscape/ParallelRows.h"

namespace {

// Sum of the weights of the neighbour table, the cell's own included.
constexpr double kNeighbourWeightSum = 8.828454249752510253;

// Texel (a, b) of a light map held as layout says.
template <tLightMapLayout layout>
float& Texel(tMapOfSingle& lightMap, int a, int b) {
    return layout == tLightMapLayout::ByRows ? lightMap[b][a] : lightMap[a][b];
}

// The texel (a, b) as the neighbour table's weighted mean, summed in the
// table's order.
template <tLightMapLayout layout>
void SmoothTexel(tMapOfSingle& lightMap, int a, int b) {
    float s = 0;
#pragma GCC unroll 9
    for (const tNeighbour& k : Neighbours) {
        s = static_cast<float>(s + static_cast<double>(Texel<layout>(lightMap, a + k.dx, b + k.dy)) * k.weight);
    }
    Texel<layout>(lightMap, a, b) = static_cast<float>(s / kNeighbourWeightSum);
}

}  // namespace

void SmoothLightMap(tMapOfSingle& lightMap, int textureScale, int threads, tBuildProgress& progress,
                    tLightMapLayout layout) {
    progress.StartTask("Light-map smoothing", 0);
    // In place, row b after row b, texel a after texel a: texels already
    // smoothed in a pass feed those after them, and each pass starts from
    // the one before; the border texels stay as they are. A texel reads the
    // row before up to the next texel, so rows can run one behind the other:
    // all passes make one sequence of rows.
    const int ts = textureScale;
    const int high = lightMap.Side() - 1;
    const int inner = high - 1;
    const int passes = ts - 1;
    if (inner >= 1 && passes >= 1) {
        // The rows of several passes run at once, and a pass may begin on any
        // thread. The host's pump steps through the passes begun, one per
        // pump, so it reports every pass's progress in order, on its own
        // thread. Passes begin in order, since a row starts only once the row
        // before has done its first columns.
        std::atomic<int> passesBegun{0};
        int passesReported = 0;
        const std::function<void()> smoothingPump = [&] {
            if (passesReported < passesBegun.load(std::memory_order_acquire)) {
                ++passesReported;
                progress.SetProgress(RoundToInt(100.0 * passesReported / ts));
            }
            progress.Pump();
        };
        // Step t runs column Start - 2k + t of every row k of a piece that is
        // due for it: two columns apart, the rows' texels do not read one
        // another, so their sums overlap in the processor. Every texel still
        // sees what it sees in order.
        const auto smoothPiece = [&](const tWavefrontPiece& piece, tRowContext& context) {
            int b[tWavefrontPiece::kMaxRows];
            for (int k = 0; k < piece.Rows; ++k) {
                const int row = piece.FirstRow + k;
                b[k] = row % inner + 1;
                if (b[k] == 1 && piece.First(k) == 0 && piece.First(k) < piece.End(k))
                    passesBegun.store(row / inner + 1, std::memory_order_release);
            }
            for (int t = 0; t < piece.Width + piece.Rows - 1; ++t) {
                for (int k = 0; k < piece.Rows; ++k) {
                    const int column = piece.Start - 2 * k + t;
                    if (column < piece.First(k) || column >= piece.End(k)) continue;
                    context.Pump();
                    if (layout == tLightMapLayout::ByRows) {
                        SmoothTexel<tLightMapLayout::ByRows>(lightMap, column + 1, b[k]);
                    } else {
                        SmoothTexel<tLightMapLayout::ByColumns>(lightMap, column + 1, b[k]);
                    }
                }
            }
        };
        ParallelWavefrontPieces(passes * inner, inner, threads, smoothingPump, smoothPiece);
    }
    if (passes >= 1) progress.SetProgress(RoundToInt(100.0 * passes / ts));
}
