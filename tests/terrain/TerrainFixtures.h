#pragma once
// Small fixtures for the terrain tests: tiles and tile sources with a relief
// given by a function, and a check that a set of patch meshes meets without
// cracks.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "base/Rounding.h"
#include "scene/VectorLists.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"

using THeightFunction = std::function<int16_t(int32_t x, int32_t y)>;

// A free-standing Int16 tile of size x size samples at (left, top).
inline THeightDataPtr MakeTile(int32_t size, const THeightFunction& height, int32_t left = 0, int32_t top = 0) {
    THeightDataPtr tile(new THeightData(nullptr, left, top, size, THeightSampleType::Int16));
    tile->Allocate(THeightSampleType::Int16);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) tile->Int16Rows()[y][x] = height(left + x, top + y);
    tile->SetState(THeightDataState::Ready);
    return tile;
}

// A tile source whose plane has the heights of a function; tiles for which
// isEmpty answers true are reported Empty.
class TFunctionHDS : public THeightDataSource {
public:
    explicit TFunctionHDS(THeightFunction height, std::function<bool(int32_t left, int32_t top)> isEmpty = nullptr)
        : height_(std::move(height)), isEmpty_(std::move(isEmpty)) {}

    void StartPreparingData(THeightData* tile) override {
        ++Prepared;
        if (isEmpty_ && isEmpty_(tile->Left(), tile->Top())) {
            tile->SetState(THeightDataState::Empty);
            return;
        }
        const THeightSampleType requested = tile->SampleType();
        tile->Allocate(THeightSampleType::Int16);
        for (int32_t y = 0; y < tile->Size(); ++y)
            for (int32_t x = 0; x < tile->Size(); ++x)
                tile->Int16Rows()[y][x] = height_(tile->Left() + x, tile->Top() + y);
        THeightDataSource::StartPreparingData(tile);
        if (requested != THeightSampleType::Unspecified && requested != THeightSampleType::Int16)
            tile->SetSampleType(requested);
    }

    int Prepared = 0;

private:
    THeightFunction height_;
    std::function<bool(int32_t, int32_t)> isEmpty_;
};

// A relief with hills of several sizes, the same for every run.
inline int16_t RollingHeight(int32_t x, int32_t y) {
    const double h = 3000 * std::sin(x * 0.05) * std::cos(y * 0.07) + 900 * std::sin(x * 0.31 + y * 0.17) +
                     250 * std::cos(x * 1.3 - y * 0.9);
    return static_cast<int16_t>(RoundToInt(h));
}

// The mesh a patch draws, in the renderer's local grid coordinates.
struct TPatchMesh {
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<int32_t> indices;
    bool highRes = false;
};

inline TPatchMesh SnapshotMesh(const TGLROAMPatch& patch) {
    TAffineVectorList vertices;
    TIntegerList indices;
    TTexPointList texCoords;
    patch.BuildMesh(vertices, indices, texCoords);
    TPatchMesh mesh;
    mesh.highRes = patch.HighRes();
    for (const TAffineVector& v : vertices)
        mesh.vertices.push_back({RoundToInt(v.x), RoundToInt(v.y), RoundToInt(v.z)});
    mesh.indices.assign(indices.begin(), indices.end());
    return mesh;
}

// Describes every crack among the meshes: a vertex of any mesh lying strictly
// inside an edge of a triangle of a tessellated mesh (a T-junction, inside a
// patch or across a shared edge), or two vertices at one grid point with
// different heights. Empty when the meshes meet exactly.
inline std::vector<std::string> FindCracks(const std::vector<TPatchMesh>& meshes) {
    std::map<std::pair<int32_t, int32_t>, int32_t> heights;
    std::vector<std::string> cracks;
    for (const TPatchMesh& mesh : meshes) {
        for (const auto& v : mesh.vertices) {
            const auto [it, added] = heights.emplace(std::make_pair(v[0], v[1]), v[2]);
            if (!added && it->second != v[2])
                cracks.push_back("two heights at (" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ")");
        }
    }
    for (const TPatchMesh& mesh : meshes) {
        if (mesh.highRes) continue;  // the full grid: no edge spans more than one sample step
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            for (int e = 0; e < 3; ++e) {
                const auto& a = mesh.vertices[static_cast<size_t>(mesh.indices[i + e])];
                const auto& b = mesh.vertices[static_cast<size_t>(mesh.indices[i + (e + 1) % 3])];
                const int32_t dx = b[0] - a[0], dy = b[1] - a[1];
                const int32_t steps = std::gcd(std::abs(dx), std::abs(dy));
                for (int32_t k = 1; k < steps; ++k) {
                    const int32_t x = a[0] + dx / steps * k, y = a[1] + dy / steps * k;
                    if (heights.count({x, y}))
                        cracks.push_back("vertex (" + std::to_string(x) + ", " + std::to_string(y) +
                                         ") inside the edge (" + std::to_string(a[0]) + ", " + std::to_string(a[1]) +
                                         ")-(" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ")");
                }
            }
        }
    }
    return cracks;
}
