/*
 * Checks terrain patches on tiles made from height functions: the errors they compute, how their
 * triangle trees split, and the meshes that come out. TPatchGrid owns the tiles, the patches and
 * one node pool that the patches share, and it plays the renderer's part. For a tessellated mesh
 * the pool is reset to a chosen size first, then Prepare gives each patch its observer, roots,
 * resolution and links, and only then are nodes split, by TessellateAll or by hand. Strip mesh
 * tests need neither pool nor Prepare. Results are read back as integer meshes and compared
 * exactly or searched for cracks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TerrainFixtures.h"
#include "base/Exceptions.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"

namespace {

int16_t Flat(int32_t, int32_t) { return 500; }

// Tiles of PatchSize + 1 samples laid out like the renderer lays them out,
// each with its patch, connected row by row.
class TPatchGrid {
public:
    // Adjacent tiles overlap by one row or column of samples: with patchSize 32 the first covers 0
    // to 32 and the next starts at 32. Both patches therefore read the same heights along their
    // common edge.
    TPatchGrid(int32_t columns, int32_t rows, int32_t patchSize, const THeightFunction& height, int32_t precision = 100)
        : columns_(columns), patchSize_(patchSize) {
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                tiles_.push_back(MakeTile(patchSize + 1, height, column * patchSize, row * patchSize));
                auto patch = std::make_unique<TGLROAMPatch>();
                // The patch gets a bare pointer, so tiles_ has to keep the tile for as long as the
                // patch is used. The tile must be set before ComputeVariance, which throws without
                // one.
                patch->SetHeightData(tiles_.back().get());
                patch->SetVertexOffset(Centre(column, row));
                patch->ComputeVariance(precision);
                patches_.push_back(std::move(patch));
            }
        }
    }

    // Used as vertex offset on coordinates that start at 0, this puts meshes half a patch above
    // grid coordinates. With size 32, column 0 spans 16 to 48 and column 1 spans 48 to 80, so
    // shared edges still coincide.
    TAffineVector Centre(int32_t column, int32_t row) const {
        const float half = patchSize_ * 0.5f;
        return AffineVectorMake(column * patchSize_ + half, row * patchSize_ + half, 0);
    }

    TGLROAMPatch& At(int32_t column, int32_t row) { return *patches_[static_cast<size_t>(row * columns_ + column)]; }
    int32_t Count() const { return static_cast<int32_t>(patches_.size()); }
    TGLROAMPatch& operator[](int32_t i) { return *patches_[static_cast<size_t>(i)]; }
    TTriangleNodePool& Pool() { return pool_; }

    // One frame's preparation for an observer in grid coordinates; highRes
    // chooses the patches drawn at full resolution.
    void Prepare(const TAffineVector& observer, const std::function<bool(int32_t column, int32_t row)>& highRes) {
        const int32_t rows = Count() / columns_;
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns_; ++column) {
                TGLROAMPatch& patch = At(column, row);
                // The patch takes the observer relative to its own tile centre: an observer at x =
                // 40 is at -8 for column 1 of size 32.
                patch.SetObserverPosition(observer - Centre(column, row));
                // Roots come out of the pool in grid order, so when it is too small the last
                // patches are the ones that go without.
                patch.ResetTessellation(pool_);
                patch.SetHighRes(highRes(column, row));
                // Links go only to lower neighbours, which this loop has already given their roots
                // and resolution for the frame. Linking towards a higher neighbour here would meet
                // a patch that has not been reset yet.
                if (column > 0) patch.ConnectLowerX(&At(column - 1, row));
                if (row > 0) patch.ConnectLowerY(&At(column, row - 1));
            }
        }
    }

    void TessellateAll() {
        for (auto& patch : patches_) patch->Tessellate(pool_);
    }

    // Taken after all patches are tessellated, because a split in one patch may force splits
    // across the edge in a neighbour handled earlier.
    std::vector<TPatchMesh> Meshes() const {
        std::vector<TPatchMesh> meshes;
        for (const auto& patch : patches_) meshes.push_back(SnapshotMesh(*patch));
        return meshes;
    }

private:
    int32_t columns_, patchSize_;
    TTriangleNodePool pool_;
    std::vector<THeightDataPtr> tiles_;
    std::vector<std::unique_ptr<TGLROAMPatch>> patches_;
};

bool NoneHighRes(int32_t, int32_t) { return false; }

// Holds for tessellated meshes, which list three indices per triangle; a strip mesh shares indices
// between triangles.
size_t TriangleCountOf(const TPatchMesh& mesh) { return mesh.indices.size() / 3; }

// Splits node and everything under it down to the given depth.
void SplitDown(TTriangleNodePool& pool, TriangleNode* node, int levels) {
    if (levels == 0) return;
    // The node may already be split, since splitting a node also splits the base it forms a
    // diamond with.
    if (!node->LeftChild) {
        ASSERT_TRUE(pool.Split(node));
    }
    SplitDown(pool, node->LeftChild, levels - 1);
    SplitDown(pool, node->RightChild, levels - 1);
}

}  // namespace

TEST(ROAMPatch, FlatTileHasNoErrorAndDrawsTwoTriangles) {
    TPatchGrid grid(1, 1, 32, Flat);
    const TGLROAMPatch& patch = grid[0];
    EXPECT_EQ(patch.PatchSize(), 32);
    EXPECT_EQ(patch.VarianceBound(), 1024);
    // Entry 1 is the root and the children of node n start at 2n. Without any error the list stops
    // after the root instead of running up to the bound of 1024.
    EXPECT_EQ(patch.TLVariance(), std::vector<uint32_t>({0, 0}));
    EXPECT_EQ(patch.BRVariance(), std::vector<uint32_t>({0, 0}));

    grid.Pool().Reset(1000);
    grid.Prepare(AffineVectorMake(0, 0, 1), NoneHighRes);
    grid.TessellateAll();
    const TPatchMesh mesh = SnapshotMesh(patch);
    // Corners (0,0), (32,0), (0,32), (32,32), moved by the tile centre (16, 16).
    const std::vector<std::array<int32_t, 3>> corners = {{16, 16, 500}, {48, 16, 500}, {16, 48, 500}, {48, 48, 500}};
    EXPECT_EQ(mesh.vertices, corners);
    // Both triangles use the diagonal between corners 1 and 2, so four vertices are enough.
    EXPECT_EQ(mesh.indices, std::vector<int32_t>({2, 0, 1, 1, 3, 2}));
    EXPECT_EQ(grid.Pool().Count(), 2);
}

TEST(ROAMPatch, DeeperErrorsAreShiftedOneMoreBitEveryTwoLevels) {
    // One spike at the midpoint of the hypotenuse of TL node 512 (level 9,
    // reached by left children only): every node on the way down to it has
    // the raw error 256 x spike at precision 1, shifted by its level's bits.
    int32_t ux = 0, uy = 32, vx = 32, vy = 0, wx = 0, wy = 0;
    // U, V and W start as the TL root's corners, with W the right angle. The first step gives
    // (0,0), (0,32), (16,16); after nine steps U is (6,12) and V is (6,14), which puts the spike
    // at (6,13).
    for (int level = 0; level < 9; ++level) {
        const int32_t mx = (ux + vx) >> 1, my = (uy + vy) >> 1;
        // Left child: first W, second U, apex M.
        const int32_t nux = wx, nuy = wy, nvx = ux, nvy = uy;
        ux = nux, uy = nuy, vx = nvx, vy = nvy, wx = mx, wy = my;
    }
    const int32_t spikeX = (ux + vx) >> 1, spikeY = (uy + vy) >> 1;
    const int16_t spike = 1000;
    TPatchGrid grid(
        1, 1, 32, [&](int32_t x, int32_t y) { return x == spikeX && y == spikeY ? spike : int16_t{0}; }, 1);

    // The midpoints of the higher nodes are at height 0 like their corners, so this value can
    // reach them only from the node at the bottom. It is 256000, giving 64000 at level 0 and 4000
    // at level 9.
    const uint32_t raw = 256u * spike;
    const int expectedShift[10] = {2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    const std::vector<uint32_t>& variance = grid[0].TLVariance();
    // Fatal, because the loop below reads up to entry 512.
    ASSERT_GT(variance.size(), 512u);
    for (int level = 0; level < 10; ++level)
        EXPECT_EQ(variance[size_t{1} << level], raw >> expectedShift[level]) << "level " << level;
}

TEST(ROAMPatch, StripMeshOfPatchSize2) {
    TPatchGrid grid(1, 1, 2, [](int32_t x, int32_t y) { return static_cast<int16_t>(10 * y + x); });
    TGLROAMPatch& patch = grid[0];
    patch.SetHighRes(true);
    // The third component of scale and offset must not matter, as a texture point has two
    // coordinates. Entry 5 comes out as (4, 0.75).
    patch.SetTextureScale(AffineVectorMake(0.5f, -0.25f, 7));
    patch.SetTextureOffset(AffineVectorMake(3, 1, 7));

    TAffineVectorList vertices;
    TIntegerList indices;
    TTexPointList texCoords;
    patch.BuildMesh(vertices, indices, texCoords);
    // The first row runs right to left (2 5 1 4 0 3), the second left to right (6 3 7 4 8 5). The
    // extra 3 and 6 between them join the rows into one strip through four triangles without area,
    // leaving the eight real ones.
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.end()),
              std::vector<int>({2, 5, 1, 4, 0, 3, 3, 6, 6, 3, 7, 4, 8, 5}));
    ASSERT_EQ(vertices.Count(), 9);
    ASSERT_EQ(texCoords.Count(), 9);
    // Entry y * 3 + x: sample column x, row y, moved by the centre (1, 1).
    EXPECT_EQ(vertices[5], AffineVectorMake(2 + 1, 1 + 1, 12));
    EXPECT_EQ(texCoords[5], (TTexPoint{2 * 0.5f + 3, 1 * -0.25f + 1}));
}

TEST(ROAMPatch, StripMeshOfPatchSize32) {
    TPatchGrid grid(1, 1, 32, RollingHeight);
    grid[0].SetHighRes(true);
    const TPatchMesh mesh = SnapshotMesh(grid[0]);
    EXPECT_EQ(mesh.vertices.size(), 1089u);
    // 32 rows of 2 x 33 indices make 2112, and 31 joins of two indices add 62.
    EXPECT_EQ(mesh.indices.size(), 2174u);
}

TEST(ROAMPatch, MeshVertexCapacityHoldsTheLargestMeshes) {
    for (const int32_t p : {2, 4, 16}) {
        SCOPED_TRACE(p);
        TPatchGrid grid(1, 1, p, RollingHeight);
        // Fully split, each root has p x p leaves and 2 x p x p - 1 nodes in all, so both trees
        // together need 4 x p x p - 2.
        grid.Pool().Reset(4 * p * p);
        grid.Prepare(AffineVectorMake(0, 0, 0), NoneHighRes);
        TGLROAMPatch& patch = grid[0];
        // Every triangle split down to a single sample step: the most a tessellation holds.
        const int levels = 2 * static_cast<int>(std::log2(p));
        SplitDown(grid.Pool(), patch.TLRoot(), levels);
        SplitDown(grid.Pool(), patch.BRRoot(), levels);

        // Lists with no room of their own: the patch reserves what its meshes need.
        for (const bool highRes : {false, true}) {
            SCOPED_TRACE(highRes ? "strip mesh" : "tessellated mesh");
            patch.SetHighRes(highRes);
            TAffineVectorList vertices;
            TIntegerList indices;
            TTexPointList texCoords;
            patch.BuildMesh(vertices, indices, texCoords);
            // Two unsplit roots have four vertices, and each triangle split adds one triangle and
            // one vertex, hence triangles + 2. For p = 4 that is 34 against 25 for the strip mesh,
            // so the tessellated mesh sets the need.
            EXPECT_EQ(vertices.Count(), highRes ? (p + 1) * (p + 1) : 2 * p * p + 2);
            if (!highRes) {
                EXPECT_EQ(indices.Count(), 6 * p * p);
            }
            EXPECT_LE(vertices.Count(), TGLROAMPatch::MeshVertexCapacity(p));
            EXPECT_GE(vertices.Capacity(), TGLROAMPatch::MeshVertexCapacity(p));
            EXPECT_GE(texCoords.Capacity(), TGLROAMPatch::MeshVertexCapacity(p));
        }
    }
    EXPECT_EQ(TGLROAMPatch::MeshVertexCapacity(32), 2 * 33 * 33);
    // This is 536936450. The next power of two, 32768, would need 2147614722, just above the
    // int32_t maximum of 2147483647.
    EXPECT_EQ(TGLROAMPatch::MeshVertexCapacity(16384), 2 * 16385 * 16385);
    // Beyond a list's range: an error, not a wrapped count.
    for (const int32_t p : {32768, -1}) EXPECT_THROW(TGLROAMPatch::MeshVertexCapacity(p), Exception) << p;
}

TEST(ROAMPatch, RenderRefusesListsWhoseStorageWouldMove) {
    // The arrays are bound to the lists' storage before the mesh is built:
    // without room for the largest mesh, drawing would read moved storage.
    TPatchGrid grid(1, 1, 4, RollingHeight);
    grid.Pool().Reset(100);
    grid.Prepare(AffineVectorMake(0, 0, 0), NoneHighRes);
    TGLROAMPatch& patch = grid[0];
    for (const bool highRes : {false, true}) {
        SCOPED_TRACE(highRes ? "strip mesh" : "tessellated mesh");
        patch.SetHighRes(highRes);
        TAffineVectorList vertices;
        TIntegerList indices;
        TTexPointList texCoords;
        // One short of the 50 needed, while the texture list has enough, so only the vertex list
        // can cause the refusal. The meshes at hand have just 4 and 25 vertices: Render goes by
        // the largest possible mesh, not the actual one.
        vertices.SetCapacity(TGLROAMPatch::MeshVertexCapacity(4) - 1);
        texCoords.SetCapacity(TGLROAMPatch::MeshVertexCapacity(4));
        // Read after SetCapacity, so that any later growth of the list would show as a different
        // pointer.
        const TAffineVector* storage = vertices.List();
        try {
            patch.Render(vertices, indices, texCoords);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find("needs 50"), std::string::npos) << error.what();
        }
        EXPECT_EQ(vertices.Count(), 0);
        EXPECT_EQ(vertices.List(), storage);
    }
}

TEST(ROAMPatch, TessellationDistance) {
    struct Case {
        int32_t x, y, ox, oy, delta, expected;
    };
    // With d the distance, d x d is dx x dx + dy x dy + delta, and the result is d + d x d / 100,
    // rounded. The height term comes in already squared: a delta of 100 counts as 10 units.
    const Case cases[] = {
        {32, 0, 0, 0, 0, 42},                              // round(32 + 10.24)
        {0, 0, 0, 0, 0, 0},    {3, 4, 0, 0, 0, 5},         // round(5 + 0.25)
        {0, 0, 3, 4, 0, 5},    {10, 10, 10, 10, 100, 11},  // the height term alone: round(10 + 1)
        {0, 0, -50, 0, 0, 75},                             // round(50 + 25) (a half would go to even)
    };
    for (const Case& c : cases)
        EXPECT_EQ(TessellationDistance(c.x, c.y, c.ox, c.oy, c.delta), c.expected)
            << c.x << ", " << c.y << " from " << c.ox << ", " << c.oy;
}

TEST(ROAMPatch, SplittingANodeWhoseBaseIsCoarserSplitsTheBaseFirst) {
    TPatchGrid grid(1, 1, 32, Flat);
    grid.Pool().Reset(100);
    grid.Prepare(AffineVectorMake(0, 0, 0), NoneHighRes);
    TGLROAMPatch& patch = grid[0];

    ASSERT_TRUE(grid.Pool().Split(patch.TLRoot()));
    EXPECT_NE(patch.BRRoot()->LeftChild, nullptr) << "the roots form a diamond and split together";
    TriangleNode* a = patch.TLRoot()->LeftChild;
    // The hypotenuse of a lies on the tile's edge x = 0 with no patch beyond it, so a splits
    // without touching the root's right child.
    ASSERT_TRUE(grid.Pool().Split(a));
    TriangleNode* a1 = a->LeftChild;
    // The hypotenuse of a1, from (0,0) to (16,16), is only a short side of this triangle, so the
    // two are no diamond yet.
    TriangleNode* coarserBase = a1->Base;
    ASSERT_NE(coarserBase, nullptr);
    ASSERT_EQ(coarserBase, patch.TLRoot()->RightChild);
    ASSERT_EQ(coarserBase->LeftChild, nullptr);

    // Splitting a1 alone would leave a vertex in the middle of its neighbour's side. The coarser
    // base is split first, one of its children becomes the new base of a1, and those two then
    // split as a pair.
    ASSERT_TRUE(grid.Pool().Split(a1));
    EXPECT_NE(coarserBase->LeftChild, nullptr);
    ASSERT_NE(a1->Base, nullptr);
    EXPECT_EQ(a1->Base->Base, a1) << "a1 and its new base form a diamond";
    EXPECT_NE(a1->Base->LeftChild, nullptr) << "and were split together";
    EXPECT_TRUE(FindCracks(grid.Meshes()).empty());
}

TEST(ROAMPatch, PoolOfOnlyTheRootsLeavesEveryCoarsePatchTwoTriangles) {
    TPatchGrid grid(3, 2, 32, RollingHeight, 1);
    // Room for the two roots of each patch and nothing more. With precision 1 on rolling ground
    // the patches would refine if they could.
    grid.Pool().Reset(2 * grid.Count());
    grid.Prepare(AffineVectorMake(40, 30, 5), NoneHighRes);
    grid.TessellateAll();
    EXPECT_EQ(grid.Pool().Count(), 2 * grid.Count());
    for (const TPatchMesh& mesh : grid.Meshes()) EXPECT_EQ(TriangleCountOf(mesh), 2u);
}

TEST(ROAMPatch, PoolTooSmallForTheRootsLeavesThePatchEmpty) {
    TPatchGrid grid(2, 1, 32, RollingHeight);
    // The first patch takes two nodes; the one left cannot serve the second, which must end up
    // with no triangles rather than half a tile.
    grid.Pool().Reset(3);
    grid.Prepare(AffineVectorMake(0, 0, 0), NoneHighRes);
    grid.TessellateAll();
    const std::vector<TPatchMesh> meshes = grid.Meshes();
    EXPECT_EQ(TriangleCountOf(meshes[0]), 2u);
    EXPECT_EQ(TriangleCountOf(meshes[1]), 0u);
}

// Property: whatever the relief, the observer and the room left in the pool,
// coarse patches meet each other and full-resolution neighbours exactly.
TEST(ROAMPatch, NeighbouringPatchesMeetWithoutCracks) {
    // The fixed seed repeats the same trials on each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(20261216);
    for (int trial = 0; trial < 40; ++trial) {
        const int32_t phase = static_cast<int32_t>(random() % 1000);
        const double roughness = 0.2 + (random() % 100) / 25.0;
        const THeightFunction height = [&](int32_t x, int32_t y) {
            const double h = RollingHeight(x + phase, y - phase) * roughness +
                             ((x * 7919 + y * 104729 + phase) % 61) * 40 * roughness;
            // Converting a double outside the range of int16_t is undefined, and the rough reliefs
            // can exceed it.
            return static_cast<int16_t>(std::clamp(h, -32768.0, 32767.0));
        };
        TPatchGrid grid(4, 3, 32, height, 1 + static_cast<int32_t>(random() % 200));
        const TAffineVector observer =
            AffineVectorMake(static_cast<float>(random() % 200) - 30, static_cast<float>(random() % 160) - 30,
                             static_cast<float>(random() % 300));
        // Every third trial squeezes the pool so that refinement stops early.
        const bool allCoarse = trial % 3 == 0;
        // 24 is two roots for each of the 12 patches, so no patch is left empty. Squeezed trials
        // have no full-resolution patches, because a coarse neighbour needs 32 triangles along
        // such an edge and the pool may not hold them.
        grid.Pool().Reset(allCoarse ? 24 + static_cast<int32_t>(random() % 3000) : 65536);
        const uint32_t pattern = random();
        grid.Prepare(observer, [&](int32_t column, int32_t row) {
            return !allCoarse && ((pattern >> (row * 4 + column)) & 1) != 0;
        });
        grid.TessellateAll();
        const std::vector<std::string> cracks = FindCracks(grid.Meshes());
        // The message, and with it front() on the list, is evaluated only when the check fails, so
        // an empty list is never read.
        EXPECT_TRUE(cracks.empty()) << "trial " << trial << ": " << cracks.size() << " cracks, first "
                                    << cracks.front();
    }
}

TEST(ROAMPatch, CoarsePatchBesideAFullResolutionOneHas32TrianglesOnTheEdge) {
    TPatchGrid grid(2, 2, 32, Flat);
    // On flat ground there is no error to refine, so the splits in the coarse patches come from
    // their full-resolution neighbours.
    grid.Pool().Reset(65536);
    // (1, 1) coarse, its lower-x and lower-y neighbours at full resolution.
    grid.Prepare(AffineVectorMake(0, 0, 0), [](int32_t column, int32_t row) { return column + row == 1; });
    grid.TessellateAll();
    const TPatchMesh mesh = SnapshotMesh(grid.At(1, 1));
    // Counts triangles with a whole side on the line; one that merely touches it with a corner has
    // a single vertex there and is left out.
    auto trianglesOnLine = [&](int axis, int32_t value) {
        int count = 0;
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            int onLine = 0;
            for (size_t k = 0; k < 3; ++k)
                onLine += mesh.vertices[static_cast<size_t>(mesh.indices[i + k])][axis] == value;
            count += onLine >= 2;
        }
        return count;
    };
    // The patch's lower edges are at 0 + 48 in mesh coordinates. One triangle per sample step
    // matches the neighbour's vertices one to one.
    EXPECT_EQ(trianglesOnLine(0, 48), 32) << "along the lower-x edge";
    EXPECT_EQ(trianglesOnLine(1, 48), 32) << "along the lower-y edge";
    EXPECT_TRUE(FindCracks(grid.Meshes()).empty());
}

TEST(ROAMPatch, RejectsBadInput) {
    EXPECT_THROW(TTriangleNodePool().Reset(-1), Exception);

    TGLROAMPatch patch;
    EXPECT_THROW(patch.SetHeightData(nullptr), Exception);
    EXPECT_THROW(patch.ComputeVariance(100), Exception) << "no tile yet";
    // Sizes count samples, one more than the patch size: these would give patches of 1, 0, 31 and
    // 33, while a patch size has to be a power of two from 2 up.
    const int32_t badSizes[] = {2, 1, 32, 34};
    for (int32_t size : badSizes) {
        THeightDataPtr tile = MakeTile(size, Flat);
        EXPECT_THROW(patch.SetHeightData(tile.get()), Exception) << size;
    }
    THeightDataPtr bytes(new THeightData(nullptr, 0, 0, 17, THeightSampleType::UInt8));
    bytes->Allocate(THeightSampleType::UInt8);
    EXPECT_THROW(patch.SetHeightData(bytes.get()), Exception);
    // Right size and sample type, but Allocate was not called, so there are no samples to read.
    THeightDataPtr noSamples(new THeightData(nullptr, 0, 0, 17, THeightSampleType::Int16));
    EXPECT_THROW(patch.SetHeightData(noSamples.get()), Exception);

    THeightDataPtr tile = MakeTile(17, Flat);
    patch.SetHeightData(tile.get());
    EXPECT_THROW(patch.ComputeVariance(0), Exception);
    EXPECT_THROW(patch.ComputeVariance(-5), Exception);
    EXPECT_NO_THROW(patch.ComputeVariance(1));
}
