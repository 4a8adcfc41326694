// Surface normals of the height map.

#include "landscape/LandscapeSteps.h"
#include "landscape/LightVectors.h"
#include "landscape/ParallelRows.h"
#include "terrain/GLHeightData.h"

// Normals in map axes: x along the first map index, y up, z along the second.
tMapOfVector BuildNormalMap(const tMapOfSingle& heights, bool cyclic, const TAffineVector& scale, int threads,
                            tBuildProgress& progress) {
    progress.StartTask("Normal computation", progress.Progress());
    const int n = heights.Side() - 1;
    tMapOfVector normals(n + 1, TVector{});
    // Rows may run on any thread in any order: heights is only read, and row i writes nothing but
    // normals[i].
    ParallelRows(
        n + 1, threads, [&progress] { progress.Pump(); },
        [&](int i, tRowContext& context) {
            if (context.OnCaller()) progress.StartRow(i, n);
            for (int j = 0; j <= n; ++j) {
                context.Pump();
                const float h = heights[i][j];
                const float dE = BoundedHeight(heights, cyclic, i + 1, j) - h;
                const float dW = BoundedHeight(heights, cyclic, i - 1, j) - h;
                const float dS = BoundedHeight(heights, cyclic, i, j + 1) - h;
                const float dN = BoundedHeight(heights, cyclic, i, j - 1) - h;
                // The four edges run from this cell to its neighbours; a rise of
                // kMapUnitsPerHeightUnit map units becomes scale.y.
                const TVector east = VectorMake(scale.x, scale.y * dE / kMapUnitsPerHeightUnit, 0);
                const TVector west = VectorMake(-scale.x, scale.y * dW / kMapUnitsPerHeightUnit, 0);
                const TVector south = VectorMake(0, scale.y * dS / kMapUnitsPerHeightUnit, scale.z);
                const TVector north = VectorMake(0, scale.y * dN / kMapUnitsPerHeightUnit, -scale.z);
                // The operand order makes each product point up for positive scales: on flat
                // ground south x east is (0, scale.z * scale.x, 0). Swapping one pair would make
                // its face cancel against the others.
                TVector sum = Normalised(VectorCrossProduct(south, east));
                sum += Normalised(VectorCrossProduct(west, south));
                sum += Normalised(VectorCrossProduct(north, west));
                sum += Normalised(VectorCrossProduct(east, north));
                // The mean is not normalised again, so it is shorter than 1 where the faces
                // differ: a ridge along z with unit scale, falling 0.75 to east and west, has
                // faces (0.6, 0.8, 0) and (-0.6, 0.8, 0) twice each, giving (0, 0.8, 0).
                // DiffuseLight then lights it less.
                normals[i][j] = sum * 0.25f;
            }
        });
    return normals;
}
