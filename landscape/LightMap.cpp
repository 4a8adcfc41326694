// Surface normals and the light map with its shadows and smoothing.

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/ParallelRows.h"

namespace {

// Sum of the weights of the neighbour table, the cell's own included.
constexpr double kNeighbourWeightSum = 8.828454249752510253;

TVector Normalised(const TVector& v) { return VectorMake(VectorNormalize(AffineVectorMake(v)), 0); }

float DotProduct4(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

}  // namespace

// Normals in map axes: x along the first map index, y up, z along the second.
void tGLCustomRandomHDS::BuildNormalMap() {
    SetTask("Normal computation", progress_);
    const TAffineVector scale = TerrainScale();
    const int n = mapSize_;
    // A build that released the normal map before needs it again.
    if (NormalMap.size() != static_cast<size_t>(n + 1)) NormalMap = MakeMap(n + 1, TVector{});
    ParallelRows(
        n + 1, threadCount_, [this] { ProcessMessages(); },
        [&](int i, tRowContext& context) {
            if (context.OnCaller()) SetRowProgress(i);
            for (int j = 0; j <= n; ++j) {
                context.Pump();
                const float h = HeightMap[i][j];
                const float dE = BoundedHeight(i + 1, j) - h;
                const float dW = BoundedHeight(i - 1, j) - h;
                const float dS = BoundedHeight(i, j + 1) - h;
                const float dN = BoundedHeight(i, j - 1) - h;
                const TVector east = VectorMake(scale.x, scale.y * dE / kMapUnitsPerHeightUnit, 0);
                const TVector west = VectorMake(-scale.x, scale.y * dW / kMapUnitsPerHeightUnit, 0);
                const TVector south = VectorMake(0, scale.y * dS / kMapUnitsPerHeightUnit, scale.z);
                const TVector north = VectorMake(0, scale.y * dN / kMapUnitsPerHeightUnit, -scale.z);
                TVector sum = Normalised(VectorCrossProduct(south, east));
                sum += Normalised(VectorCrossProduct(west, south));
                sum += Normalised(VectorCrossProduct(north, west));
                sum += Normalised(VectorCrossProduct(east, north));
                NormalMap[i][j] = sum * 0.25f;
            }
        });
}

void tGLCustomRandomHDS::AllocateLightMap(float value) {
    if (settings_.TextureScale < 0)
        throw Exception("TextureScale must not be negative, not " + std::to_string(settings_.TextureScale));
    const int64_t side = static_cast<int64_t>(mapSize_ + 1) * settings_.TextureScale;
    if (side > 32768) throw Exception("A light map of side " + std::to_string(side) + " is too large");
    LightMap = MakeMap(static_cast<int>(side), value);
}

void tGLCustomRandomHDS::BuildLightMap() { ComputeLightMap(false); }

void tGLCustomRandomHDS::ComputeLightMap(bool releaseNormals) {
    if (mapSize_ == 0) return;
    if (settings_.TextureScale < 1) throw Exception("TextureScale must be at least 1 for the light map");
    // A build without KeepNormals releases the normal map.
    if (NormalMap.size() != static_cast<size_t>(mapSize_ + 1)) {
        throw Exception("The light map needs the normal map: run BuildNormalMap first");
    }
    SetTask("Light-map computation", 0);
    const int n = mapSize_;
    const int ts = settings_.TextureScale;
    const int64_t lightSide = static_cast<int64_t>(n + 1) * ts;
    if (lightSide > 32768) throw Exception("A light map of side " + std::to_string(lightSide) + " is too large");
    auto fillBlock = [this, ts](int i, int j, float value) {
        for (int a = i * ts; a < (i + 1) * ts; ++a) {
            for (int b = j * ts; b < (j + 1) * ts; ++b) LightMap[a][b] = value;
        }
    };

    // Towards the light: against the direction in which it travels.
    TVector light = Normalised(settings_.LightDirection);
    light = light * -1.0f;

    const std::function<void()> pump = [this] { ProcessMessages(); };
    // Faces turned away from the light are lit as much as those turned to it.
    // The light of each cell comes first, so that the normals can go before
    // the light map (TextureScale squared texels a cell) is made.
    const size_t side = static_cast<size_t>(n) + 1;
    std::vector<float> cellLight(side * side);
    ParallelRows(n + 1, threadCount_, pump, [&](int i, tRowContext& context) {
        if (context.OnCaller()) SetRowProgress(i);
        for (int j = 0; j <= n; ++j) {
            context.Pump();
            cellLight[static_cast<size_t>(i) * side + static_cast<size_t>(j)] =
                std::abs(DotProduct4(NormalMap[i][j], light));
        }
    });
    if (releaseNormals) tMapOfVector().swap(NormalMap);
    AllocateLightMap(0);
    // Cell (i, j) writes only its own block of texels.
    ParallelRows(n + 1, threadCount_, {}, [&](int i, tRowContext&) {
        for (int j = 0; j <= n; ++j) fillBlock(i, j, cellLight[static_cast<size_t>(i) * side + static_cast<size_t>(j)]);
    });
    std::vector<float>().swap(cellLight);

    if (settings_.Shadows) {
        SetTask("Shadow casting", 0);
        const TAffineVector scale = TerrainScale();
        light.x = scale.x * light.x;
        light.y = light.y * kMapUnitsPerHeightUnit / scale.y;
        light.z = scale.z * light.z;
        const int rayLength = RoundToInt(n * 1.4);
        // A ray reads only heights and darkens only its own cell's texels.
        ParallelRows(n + 1, threadCount_, pump, [&](int j, tRowContext& context) {
            if (context.OnCaller()) SetRowProgress(j);
            for (int i = 0; i <= n; ++i) {
                if (!(LightMap[i * ts][j * ts] > 0)) continue;
                const TVector origin = VectorMake(static_cast<float>(i), HeightMap[i][j], static_cast<float>(j));
                for (int k = 2; k <= rayLength; ++k) {
                    const TVector p = origin + light * static_cast<float>(k);
                    // The height at the nearest grid point.
                    const float ground = InterpolatedMapHeight(static_cast<float>(std::nearbyint(p.x)),
                                                               static_cast<float>(std::nearbyint(p.z)));
                    if (ground > p.y) {
                        context.Pump();
                        fillBlock(i, j, 0);
                        break;
                    }
                }
            }
        });
    }

    if (settings_.LightSmoothing) {
        SetTask("Light-map smoothing", 0);
        // In place, row b after row b, texel a after texel a: texels already
        // smoothed in a pass feed those after them, and each pass starts from
        // the one before; the border texels stay as they are. A texel reads
        // the row before up to the next texel, so rows can run one behind the
        // other: all passes make one sequence of rows.
        const int high = static_cast<int>(LightMap.size()) - 1;
        const int inner = high - 1;
        const int passes = ts - 1;
        if (inner >= 1 && passes >= 1) {
            // The rows of several passes run at once, and a pass may begin on
            // any thread. The host's pump steps through the passes begun, one
            // per pump, so it reports every pass's progress in order, on its
            // own thread. Passes begin in order, since a row starts only once
            // the row before has done its first columns.
            std::atomic<int> passesBegun{0};
            int passesReported = 0;
            const std::function<void()> smoothingPump = [&] {
                if (passesReported < passesBegun.load(std::memory_order_acquire)) {
                    ++passesReported;
                    progress_ = RoundToInt(100.0 * passesReported / ts);
                }
                ProcessMessages();
            };
            ParallelWavefront(
                passes * inner, inner, threadCount_, smoothingPump,
                [&](int row, int first, int end, tRowContext& context) {
                    const int pass = row / inner + 1;
                    const int b = row % inner + 1;
                    if (first == 0 && b == 1) passesBegun.store(pass, std::memory_order_release);
                    for (int a = first + 1; a <= end; ++a) {
                        context.Pump();
                        float s = 0;
                        for (const tNeighbour& k : Neighbours) {
                            s = static_cast<float>(s + static_cast<double>(LightMap[a + k.dx][b + k.dy]) * k.weight);
                        }
                        LightMap[a][b] = static_cast<float>(s / kNeighbourWeightSum);
                    }
                });
        }
        if (passes >= 1) progress_ = RoundToInt(100.0 * passes / ts);
    }
}

void tGLCustomRandomHDS::FillLightMap() { AllocateLightMap(1.0f); }
