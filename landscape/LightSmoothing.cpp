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

}  // namespace

void SmoothLightMap(tMapOfSingle& lightMap, int textureScale, int threads, tBuildProgress& progress) {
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
        ParallelWavefront(
            passes * inner, inner, threads, smoothingPump, [&](int row, int first, int end, tRowContext& context) {
                const int pass = row / inner + 1;
                const int b = row % inner + 1;
                if (first == 0 && b == 1) passesBegun.store(pass, std::memory_order_release);
                for (int a = first + 1; a <= end; ++a) {
                    context.Pump();
                    float s = 0;
                    for (const tNeighbour& k : Neighbours) {
                        s = static_cast<float>(s + static_cast<double>(lightMap[a + k.dx][b + k.dy]) * k.weight);
                    }
                    lightMap[a][b] = static_cast<float>(s / kNeighbourWeightSum);
                }
            });
    }
    if (passes >= 1) progress.SetProgress(RoundToInt(100.0 * passes / ts));
}
