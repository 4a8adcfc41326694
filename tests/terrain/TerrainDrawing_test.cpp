// The terrain drawn for real, in a headless OpenGL context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "HeadlessGLContext.h"
#include "TerrainFixtures.h"
#include "base/Exceptions.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Strip triangles of a full-resolution patch of PatchSize 32.
constexpr int32_t kStripTriangles = 2110;

class TerrainDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
        camera = world.Objects().AddNewChild<TGLCamera>();
        terrain = world.Objects().AddNewChild<TGLTerrainRenderer>();
        // Turned as the program turns it: heights along world y, local x = world -x, local y = world z.
        terrain->SetUp(0, 0, 1);
        terrain->SetDirection(0, 1, 0);
        terrain->SetTileSize(32);
        terrain->OnPatchPostRender = [this](TGLTerrainRenderer*, TRenderContextInfo&,
                                            const std::vector<TGLROAMPatch*>& list) { patches = list; };
        terrain->OnHeightDataPostRender = [this](TGLTerrainRenderer*, TRenderContextInfo&,
                                                 const std::vector<THeightData*>& list) { heightDatas = list; };
        sceneRenderer.SetWorld(&world);
        sceneRenderer.SetCamera(camera);
        sceneRenderer.SetBackgroundColor(ColorMake(0, 0, 1));
    }

    void TearDown() override {
        // The patches' display lists go while the context is current.
        if (gl.available()) world.DestroyHandles();
    }

    void Look(const TVector& position, const TVector& direction, const TVector& up = VectorMake(0, 1, 0)) {
        camera->SetPosition(position);
        camera->SetUp(up);
        camera->SetDirection(direction);
    }

    void Frame() { sceneRenderer.Render(gl.width(), gl.height()); }

    int32_t SumOfPatchTriangles() const {
        int32_t sum = 0;
        for (const TGLROAMPatch* patch : patches) sum += patch->TriangleCount();
        return sum;
    }

    HeadlessGLContext gl{96, 64};
    TGLWorld world;
    TGLSceneRenderer sceneRenderer;
    TGLCamera* camera = nullptr;
    TGLTerrainRenderer* terrain = nullptr;
    std::vector<TGLROAMPatch*> patches;
    std::vector<THeightData*> heightDatas;
};

}  // namespace

TEST_F(TerrainDrawing, WithinTheQualityDistanceEveryTileIsDrawnAtFullResolution) {
    TFunctionHDS source(RollingHeight);
    terrain->SetHeightDataSource(&source);
    terrain->SetQualityDistance(100);
    terrain->SetTileCulling(TTileCulling::BoundingSphere);
    Look(PointMake(10, 20, 30), VectorMake(0.3f, -0.2f, 1));
    Frame();

    // Far clipping about 100 (view depth plus the near plane): 11 x 11 tiles
    // around the camera, none outside the view with a tile radius of 334.
    ASSERT_NEAR(sceneRenderer.LastRenderContext().rcci.farClippingDistance, 100, 10);
    EXPECT_EQ(terrain->HeldTileCount(), 121);
    ASSERT_EQ(patches.size(), 121u);
    EXPECT_EQ(heightDatas.size(), 121u);
    for (const TGLROAMPatch* patch : patches) {
        EXPECT_TRUE(patch->HighRes());
        EXPECT_EQ(patch->TriangleCount(), kStripTriangles);
    }
    EXPECT_EQ(terrain->TrianglesDrawn(), kStripTriangles * 121);

    // A coarse frame in between does not change what a full-resolution frame counts.
    terrain->SetQualityDistance(0);
    Frame();
    EXPECT_LT(terrain->TrianglesDrawn(), kStripTriangles * 121);
    terrain->SetQualityDistance(100);
    Frame();
    EXPECT_EQ(terrain->TrianglesDrawn(), kStripTriangles * 121);

    // A frame without a source draws nothing and counts nothing, not the
    // frame before it.
    terrain->SetHeightDataSource(nullptr);
    Frame();
    EXPECT_EQ(terrain->TrianglesDrawn(), 0);
    terrain->SetHeightDataSource(&source);
    Frame();
    EXPECT_EQ(terrain->TrianglesDrawn(), kStripTriangles * 121);

    // Culled by their own extent, the tiles the camera cannot see are skipped;
    // the quality distance still puts every one it sees at full resolution.
    terrain->SetTileCulling(TTileCulling::TileExtent);
    Frame();
    EXPECT_EQ(terrain->HeldTileCount(), 121);
    ASSERT_FALSE(patches.empty());
    EXPECT_LT(patches.size(), 60u);
    EXPECT_EQ(heightDatas.size(), patches.size());
    for (const TGLROAMPatch* patch : patches) {
        EXPECT_TRUE(patch->HighRes());
        EXPECT_EQ(patch->TriangleCount(), kStripTriangles);
    }
    EXPECT_EQ(terrain->TrianglesDrawn(), kStripTriangles * static_cast<int32_t>(patches.size()));
}

TEST_F(TerrainDrawing, TilesOutsideTheViewAreHeldButNotDrawn) {
    TFunctionHDS source(RollingHeight);
    terrain->SetHeightDataSource(&source);
    // Low relief: a tile's bounding sphere shrinks to about 34 units.
    terrain->SetScale(1, 1, 0.05f);
    Look(PointMake(10, 5, 30), VectorMake(0.3f, -0.2f, 1));
    Frame();
    EXPECT_EQ(terrain->HeldTileCount(), 121);
    ASSERT_FALSE(patches.empty());
    EXPECT_LT(patches.size(), 80u) << "the tiles behind the camera are not drawn";
    EXPECT_EQ(heightDatas.size(), patches.size()) << "culled tiles are not in the list";
    EXPECT_EQ(terrain->TrianglesDrawn(), SumOfPatchTriangles());

    // Turning round prepares nothing new: the culled tiles were kept.
    const int prepared = source.Prepared;
    Look(PointMake(10, 5, 30), VectorMake(-0.3f, -0.2f, -1));
    Frame();
    EXPECT_EQ(source.Prepared, prepared);
    EXPECT_EQ(terrain->HeldTileCount(), 121);
}

TEST_F(TerrainDrawing, WithoutQualityDistanceEveryTileIsTessellated) {
    TFunctionHDS source(RollingHeight);
    terrain->SetHeightDataSource(&source);
    terrain->SetQualityDistance(0);
    Look(PointMake(10, 20, 30), VectorMake(0.3f, -0.2f, 1));
    Frame();
    ASSERT_FALSE(patches.empty());
    for (const TGLROAMPatch* patch : patches) {
        EXPECT_FALSE(patch->HighRes());
        // What was drawn is what the trees hold at the end of the frame: no
        // split reached a patch after it was drawn.
        EXPECT_EQ(patch->TriangleCount(), static_cast<int32_t>(SnapshotMesh(*patch).indices.size() / 3));
    }
    EXPECT_EQ(terrain->TrianglesDrawn(), SumOfPatchTriangles());
    EXPECT_LT(terrain->TrianglesDrawn(), kStripTriangles * static_cast<int32_t>(patches.size()));
}

// Property: for any relief and any observer, neighbouring patches, coarse or
// at full resolution, meet exactly, as drawn.
TEST_F(TerrainDrawing, TheDrawnTerrainHasNoCracks) {
    std::mt19937 random(1216);
    const float qualityDistances[] = {0, 20, 45, 100};
    int highRes = 0, coarse = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const int32_t phase = static_cast<int32_t>(random() % 5000);
        const double roughness = 0.3 + (random() % 100) / 40.0;
        TFunctionHDS source([&](int32_t x, int32_t y) {
            const double h = RollingHeight(x + phase, y + 2 * phase) * roughness +
                             ((x * 7919 + y * 104729 + phase) % 53) * 30 * roughness;
            return static_cast<int16_t>(std::clamp(h, -32768.0, 32767.0));
        });
        terrain->SetHeightDataSource(&source);
        terrain->SetQualityDistance(qualityDistances[trial % 4]);
        terrain->SetCLODPrecision(20 + static_cast<int32_t>(random() % 200));
        const float angle = static_cast<float>(random() % 360) * 3.14159265f / 180;
        Look(PointMake(static_cast<float>(random() % 400) - 200, 5 + static_cast<float>(random() % 60),
                       static_cast<float>(random() % 400) - 200),
             VectorMake(std::sin(angle), -0.1f - static_cast<float>(random() % 10) / 10, std::cos(angle)));
        // Culled by their own extent, fewer patches are drawn, each exactly
        // as it is drawn when only the sphere for all tiles culls.
        terrain->SetTileCulling(TTileCulling::TileExtent);
        Frame();
        std::map<const THeightData*, TPatchMesh> drawnByExtent;
        for (const TGLROAMPatch* patch : patches) drawnByExtent[patch->HeightData()] = SnapshotMesh(*patch);
        terrain->SetTileCulling(TTileCulling::BoundingSphere);
        Frame();

        ASSERT_FALSE(patches.empty()) << "trial " << trial;
        ASSERT_LT(terrain->NodePool().Count(), terrain->NodePool().Capacity() - 4) << "the pool was not exhausted";
        std::vector<TPatchMesh> meshes;
        for (const TGLROAMPatch* patch : patches) {
            meshes.push_back(SnapshotMesh(*patch));
            if (!patch->HighRes()) {
                EXPECT_EQ(patch->TriangleCount(), static_cast<int32_t>(meshes.back().indices.size() / 3))
                    << "trial " << trial << ": patch changed after it was drawn";
            }
            highRes += patch->HighRes();
            coarse += !patch->HighRes();
        }
        size_t same = 0;
        for (size_t k = 0; k < patches.size(); ++k) {
            auto found = drawnByExtent.find(patches[k]->HeightData());
            if (found == drawnByExtent.end()) continue;
            ++same;
            EXPECT_TRUE(found->second.vertices == meshes[k].vertices && found->second.indices == meshes[k].indices)
                << "trial " << trial << ": a patch is drawn differently when culled by its extent";
        }
        EXPECT_EQ(same, drawnByExtent.size()) << "trial " << trial << ": drawn only when culled by extent";
        EXPECT_LE(drawnByExtent.size(), patches.size());
        const std::vector<std::string> cracks = FindCracks(meshes);
        EXPECT_TRUE(cracks.empty()) << "trial " << trial << ": " << cracks.size() << " cracks, first "
                                    << cracks.front();
        EXPECT_EQ(terrain->TrianglesDrawn(), SumOfPatchTriangles());
        terrain->SetHeightDataSource(nullptr);
    }
    EXPECT_GT(highRes, 100) << "both kinds of patch were met";
    EXPECT_GT(coarse, 100);
}

// Two terrains drawn in one frame keep their own tessellations: each patch's
// trees, read after the frame, are those of the terrain drawn alone.
TEST_F(TerrainDrawing, TwoTerrainsInOneFrameTessellateAsEachAlone) {
    using TMeshesByTile = std::map<std::pair<int32_t, int32_t>, TPatchMesh>;
    TFunctionHDS firstSource(RollingHeight);
    TFunctionHDS secondSource([](int32_t x, int32_t y) { return RollingHeight(y + 301, 2 * x - 77); });
    terrain->SetHeightDataSource(&firstSource);
    TGLTerrainRenderer* second = world.Objects().AddNewChild<TGLTerrainRenderer>();
    second->SetUp(0, 0, 1);
    second->SetDirection(0, 1, 0);
    second->SetTileSize(32);
    second->SetPosition(PointMake(7, -3, 11));
    second->SetCLODPrecision(40);
    second->SetHeightDataSource(&secondSource);
    std::vector<TGLROAMPatch*> secondPatches;
    second->OnPatchPostRender = [&](TGLTerrainRenderer*, TRenderContextInfo&, const std::vector<TGLROAMPatch*>& list) {
        secondPatches = list;
    };
    Look(PointMake(10, 25, 30), VectorMake(0.3f, -0.3f, 1));

    auto meshes = [](const std::vector<TGLROAMPatch*>& drawn) {
        TMeshesByTile byTile;
        for (const TGLROAMPatch* patch : drawn)
            byTile[{patch->HeightData()->Left(), patch->HeightData()->Top()}] = SnapshotMesh(*patch);
        return byTile;
    };
    auto sameMeshes = [](const TMeshesByTile& a, const TMeshesByTile& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [tile, mesh] : a) {
            auto found = b.find(tile);
            if (found == b.end() || found->second.vertices != mesh.vertices || found->second.indices != mesh.indices)
                return false;
        }
        return true;
    };

    second->SetVisible(false);
    Frame();
    const TMeshesByTile firstAlone = meshes(patches);
    const int32_t firstTriangles = terrain->TrianglesDrawn();
    terrain->SetVisible(false);
    second->SetVisible(true);
    Frame();
    const TMeshesByTile secondAlone = meshes(secondPatches);
    const int32_t secondTriangles = second->TrianglesDrawn();
    ASSERT_FALSE(firstAlone.empty());
    ASSERT_FALSE(secondAlone.empty());

    terrain->SetVisible(true);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        EXPECT_EQ(terrain->TrianglesDrawn(), firstTriangles);
        EXPECT_EQ(second->TrianglesDrawn(), secondTriangles);
        EXPECT_TRUE(sameMeshes(meshes(patches), firstAlone)) << "the first terrain's patches changed";
        EXPECT_TRUE(sameMeshes(meshes(secondPatches), secondAlone)) << "the second terrain's patches changed";
    }
    second->SetHeightDataSource(nullptr);
}

TEST_F(TerrainDrawing, AnEmptyTileDrawsNothingAndBreaksTheNeighbourLinks) {
    // Local tile (32, 32) has no data. The camera stands above it, looking down.
    TFunctionHDS source(RollingHeight, [](int32_t left, int32_t top) { return left == 32 && top == 32; });
    terrain->SetHeightDataSource(&source);
    Look(PointMake(-48, 60, 48), VectorMake(0, -1, 0), VectorMake(0, 0, 1));
    Frame();

    THeightData* empty = terrain->TableTile(32, 32, false);
    ASSERT_NE(empty, nullptr) << "held";
    EXPECT_EQ(empty->State(), THeightDataState::Empty);
    EXPECT_NE(std::find(heightDatas.begin(), heightDatas.end(), empty), heightDatas.end());
    for (const TGLROAMPatch* patch : patches) ASSERT_NE(patch->HeightData(), empty);
    // The neighbours are linked whether or not they are seen.
    const TGLROAMPatch* right = terrain->TableTile(64, 32, false)->AttachedObject();
    const TGLROAMPatch* above = terrain->TableTile(32, 64, false)->AttachedObject();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(right->LowerXNeighbour(), nullptr);
    EXPECT_EQ(above->LowerYNeighbour(), nullptr);
    ASSERT_NE(above->LowerXNeighbour(), nullptr) << "other links stay";
}

TEST_F(TerrainDrawing, PatchesTakeTheirTextureMappingFromTheTileMode) {
    // Tiles with left < 0 map their texture per tile; the others continuously.
    class TMappedHDS : public TFunctionHDS {
    public:
        TMappedHDS() : TFunctionHDS(RollingHeight) {}
        void StartPreparingData(THeightData* tile) override {
            TFunctionHDS::StartPreparingData(tile);
            if (tile->Left() >= 0) return;
            tile->SetTexCoordMode(TTexCoordMode::PerTile);
            tile->SetTexCoordOffset(TTexPoint{0.25f, -0.75f});
            tile->SetTexCoordScale(TTexPoint{2, 0.5f});
        }
    } source;
    terrain->SetHeightDataSource(&source);
    terrain->SetTilesPerTexture(3);
    Look(PointMake(0, 30, 100), VectorMake(0, -1, 0), VectorMake(0, 0, 1));
    Frame();

    const float texFactor = 1 / (32 * 3.0f);
    int continuous = 0, perTile = 0;
    bool metTop96 = false;
    for (const TGLROAMPatch* patch : patches) {
        const THeightData* tile = patch->HeightData();
        const int32_t left = tile->Left(), top = tile->Top();
        if (left >= 0) {
            ++continuous;
            metTop96 = metTop96 || top == 96;
            EXPECT_EQ(patch->TextureScale(), AffineVectorMake(texFactor, -texFactor, texFactor));
            // Worked out in double: at top 96 single arithmetic gives 0 instead of -2.98e-8.
            EXPECT_EQ(patch->TextureOffset(),
                      AffineVectorMake(static_cast<float>(left * static_cast<double>(texFactor)),
                                       static_cast<float>(1 - top * static_cast<double>(texFactor)), 0))
                << left << ", " << top;
        } else {
            ++perTile;
            EXPECT_EQ(patch->TextureScale(), AffineVectorMake(texFactor * 2, -texFactor * 0.5f, texFactor));
            EXPECT_EQ(patch->TextureOffset(), AffineVectorMake(0.25f, 0.25f, 0)) << left << ", " << top;
        }
        EXPECT_EQ(patch->VertexOffset(), AffineVectorMake(left + 16.0f, top + 16.0f, 0));
    }
    EXPECT_GT(continuous, 0);
    EXPECT_GT(perTile, 0);
    EXPECT_TRUE(metTop96);
}

TEST_F(TerrainDrawing, TheBoundsHandlerLimitsTheTilesTo16) {
    TFunctionHDS source(RollingHeight);
    terrain->SetHeightDataSource(&source);
    terrain->OnGetTerrainBounds = [](float& l, float& t, float& r, float& b) { l = 0, t = 128, r = 128, b = 0; };
    Look(PointMake(-64, 30, 64), VectorMake(0, -1, 0), VectorMake(0, 0, 1));
    Frame();
    EXPECT_EQ(terrain->HeldTileCount(), 16);
    std::set<std::pair<int32_t, int32_t>> origins;
    for (const THeightData* tile : heightDatas) origins.insert({tile->Left(), tile->Top()});
    for (const auto& [left, top] : origins) {
        EXPECT_TRUE(left >= 0 && left <= 96 && top >= 0 && top <= 96) << left << ", " << top;
    }
}

TEST_F(TerrainDrawing, TilesLeavingTheRangeAreGivenBackAndDirtyTilesAreFetchedAgain) {
    TFunctionHDS source(RollingHeight);
    source.SetMaxPoolSize(1 << 30);
    terrain->SetHeightDataSource(&source);
    Look(PointMake(0, 20, 0), VectorMake(0, -0.2f, 1));
    Frame();
    THeightData* first = terrain->TableTile(0, 0, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->AttachedObject(), nullptr);
    EXPECT_EQ(first->UseCount(), 1);

    // Far away: the old tiles are given back but stay cached with their patch.
    Look(PointMake(-5000, 20, 5000), VectorMake(0, -0.2f, 1));
    Frame();
    EXPECT_EQ(terrain->TableTile(0, 0, false), nullptr);
    EXPECT_EQ(first->UseCount(), 0);
    EXPECT_NE(first->AttachedObject(), nullptr);

    // A new landscape: dirty tiles are drawn to the end of the frame, then
    // dropped with their patches, and the next frame fetches fresh ones.
    const int prepared = source.Prepared;
    source.MarkAllDirty();
    Frame();
    EXPECT_EQ(terrain->HeldTileCount(), 0);
    EXPECT_EQ(source.TileCount(), 0);
    Frame();
    EXPECT_EQ(terrain->HeldTileCount(), 121);
    EXPECT_EQ(source.Prepared, prepared + 121);
}

TEST_F(TerrainDrawing, APrecisionChangeRebuildsEveryPatchWithTheNewPrecision) {
    TFunctionHDS source(RollingHeight);
    source.SetMaxPoolSize(1 << 30);
    terrain->SetHeightDataSource(&source);
    Look(PointMake(0, 20, 0), VectorMake(0, -0.2f, 1));
    Frame();
    THeightData* nearTile = terrain->TableTile(0, 0, false);
    ASSERT_NE(nearTile, nullptr);
    ASSERT_NE(nearTile->AttachedObject(), nullptr);
    const std::vector<uint32_t> before = nearTile->AttachedObject()->TLVariance();

    // Far away: the near tile is given back but stays cached with its patch.
    Look(PointMake(-5000, 20, 5000), VectorMake(0, -0.2f, 1));
    Frame();
    THeightData* farTile = terrain->TableTile(4992, 4992, false);
    ASSERT_NE(farTile, nullptr);
    ASSERT_NE(farTile->AttachedObject(), nullptr);
    ASSERT_NE(nearTile->AttachedObject(), nullptr);

    terrain->SetCLODPrecision(50);
    EXPECT_EQ(farTile->AttachedObject(), nullptr) << "held";
    EXPECT_EQ(nearTile->AttachedObject(), nullptr) << "given back but cached";
    EXPECT_EQ(terrain->HeldTileCount(), 0);

    Look(PointMake(0, 20, 0), VectorMake(0, -0.2f, 1));
    Frame();
    ASSERT_EQ(terrain->TableTile(0, 0, false), nearTile) << "taken back from the cache";
    ASSERT_NE(nearTile->AttachedObject(), nullptr);
    TGLROAMPatch expected;
    expected.SetHeightData(nearTile);
    expected.ComputeVariance(50);
    EXPECT_EQ(nearTile->AttachedObject()->TLVariance(), expected.TLVariance());
    EXPECT_EQ(nearTile->AttachedObject()->BRVariance(), expected.BRVariance());
    EXPECT_NE(expected.TLVariance(), before);

    // A new tile size gives every tile back; nothing would free their patches later.
    terrain->SetTileSize(64);
    EXPECT_EQ(nearTile->AttachedObject(), nullptr);
    EXPECT_FALSE(nearTile->OnDestroy);
}

TEST_F(TerrainDrawing, ThePictureShowsTheGroundAndAWallWhereExpected) {
    // Flat ground at height 0; a wall 100 units high where local x > 40,
    // that is world x < -40: on the right of a camera looking along world z.
    TFunctionHDS source([](int32_t x, int32_t) { return static_cast<int16_t>(x > 40 ? 12800 : 0); });
    terrain->SetHeightDataSource(&source);
    terrain->Material().SetMaterialOptions(moNoLighting);
    terrain->Material().FrontProperties().SetDiffuse(ColorMake(1, 0, 0));
    camera->SetFocalLength(10);
    Look(PointMake(0, 10, 0), VectorMake(0, 0, 1));
    Frame();

    const auto isGround = [](HeadlessGLContext::Rgb c) { return c.r > 200 && c.g < 50 && c.b < 50; };
    const auto isSky = [](HeadlessGLContext::Rgb c) { return c.r < 50 && c.g < 50 && c.b > 200; };
    const int w = gl.width(), h = gl.height();
    EXPECT_TRUE(isGround(gl.pixel(w / 2, 0))) << "bottom centre";
    EXPECT_TRUE(isSky(gl.pixel(w / 2, h - 1))) << "top centre";
    EXPECT_TRUE(isSky(gl.pixel(0, h - 1))) << "top left";
    EXPECT_TRUE(isGround(gl.pixel(w - 1, h - 1))) << "top right: the wall";
    EXPECT_GT(terrain->TrianglesDrawn(), 0);
}

TEST_F(TerrainDrawing, TilesTakeTheirLibraryMaterial) {
    // Tiles with left < 0 name the green library material "Sorn"; the others
    // use the renderer's own red material.
    class TNamedHDS : public TFunctionHDS {
    public:
        TNamedHDS() : TFunctionHDS([](int32_t, int32_t) { return int16_t{0}; }) {}
        void StartPreparingData(THeightData* tile) override {
            TFunctionHDS::StartPreparingData(tile);
            if (tile->Left() < 0) tile->SetMaterialName("Sorn");
        }
    } source;
    TGLMaterialLibrary library;
    TGLLibMaterial* sorn = library.Add("Sorn");
    sorn->Material().SetMaterialOptions(moNoLighting);
    sorn->Material().FrontProperties().SetDiffuse(ColorMake(0, 1, 0));
    terrain->SetMaterialLibrary(&library);
    terrain->SetHeightDataSource(&source);
    terrain->Material().SetMaterialOptions(moNoLighting);
    terrain->Material().FrontProperties().SetDiffuse(ColorMake(1, 0, 0));
    // Straight down onto local x = 0 (world x = 0): local x < 0 is world x > 0, on the left.
    Look(PointMake(0, 30, 0), VectorMake(0, -1, 0), VectorMake(0, 0, 1));
    Frame();

    const int w = gl.width(), h = gl.height();
    const HeadlessGLContext::Rgb left = gl.pixel(w / 8, h / 2), right = gl.pixel(w - 1 - w / 8, h / 2);
    EXPECT_TRUE(left.g > 200 && left.r < 50) << int(left.r) << " " << int(left.g) << " " << int(left.b);
    EXPECT_TRUE(right.r > 200 && right.g < 50) << int(right.r) << " " << int(right.g) << " " << int(right.b);
    terrain->SetMaterialLibrary(nullptr);
}

TEST_F(TerrainDrawing, ATileWithoutSamplesIsAClearError) {
    // The base source marks tiles Ready without writing any samples.
    THeightDataSource plain;
    terrain->SetHeightDataSource(&plain);
    Look(PointMake(0, 20, 0), VectorMake(0, -0.2f, 1));
    try {
        Frame();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "TGLROAMPatch needs a tile of Int16 samples");
    }
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << "the terrain's array state is undone";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    terrain->SetHeightDataSource(nullptr);
}
