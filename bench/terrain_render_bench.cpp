// Cost of drawing the terrain, measured against the cost of its triangles.
//
// A 129 x 129 height map (seamless, like the program's landscape) is drawn
// through a camera placed as the program's third-person camera, walking over
// the ground, in a headless OpenGL context of the program's view size. Two
// settings: everything at full resolution (QualityDistance 100, as the program
// runs) and everything tessellated (QualityDistance 0).
//
//   BM_TerrainFrame   one frame drawn by the terrain renderer: tile walk,
//                     tessellation, mesh building and drawing;
//   BM_PlainTriangles the very same triangles of the same frames, drawn as one
//                     plain indexed array: the reference for what the
//                     triangles themselves cost.
//
// Counters per frame: renderer_ms (time spent inside the draw callback, the
// renderer's CPU side including the OpenGL calls it makes) and triangles. The
// ratio terrain / plain of the frame times is the renderer's overhead.
//
// Culling: 0 culls each tile by its own extent (what the program does), 1 by
// the one sphere that holds any tile (the reference): the ratio of their
// triangles and frame times is what the tighter culling saves.
//
//   BM_ProgramStart   the program's own landscape (depth 7) seen from the
//                     program's start position, both cullings.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "HeadlessGLContext.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingTable.h"
#include "scene/GLExtensions.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "scene/VectorLists.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

constexpr int kMapSize = 128;
constexpr int kViewWidth = 482, kViewHeight = 281;
constexpr int kWalkFrames = 16;

// A seamless 129 x 129 relief of about 30 height units, with detail at every
// scale (so that tessellation has work to do), served as Int16 tiles wrapped
// modulo the map size.
class TMapHDS : public THeightDataSource {
public:
    TMapHDS() : map_(static_cast<size_t>((kMapSize + 1) * (kMapSize + 1))) {
        const double k = 2 * 3.14159265358979 / kMapSize;
        uint32_t noise = 12345;
        for (int y = 0; y <= kMapSize; ++y) {
            for (int x = 0; x <= kMapSize; ++x) {
                noise = noise * 134775813u + 1;
                const double h = 9 * std::sin(k * x) * std::cos(k * y) + 4 * std::sin(k * (2 * x + 3 * y)) +
                                 1.5 * std::cos(k * (7 * x - 5 * y)) + 0.6 * std::sin(k * (19 * x + 13 * y)) +
                                 0.4 * (static_cast<double>(noise >> 16) / 65536.0 - 0.5);
                map_[Index(x % kMapSize, y % kMapSize)] = static_cast<int16_t>(std::lround(h * 128));
            }
        }
        SetMaxPoolSize(2 * kMapSize * kMapSize);
    }

    void StartPreparingData(THeightData* tile) override {
        tile->Allocate(THeightSampleType::Int16);
        for (int y = 0; y < tile->Size(); ++y)
            for (int x = 0; x < tile->Size(); ++x)
                tile->Int16Rows()[y][x] = map_[Index(Wrap(tile->Left() + x), Wrap(tile->Top() + y))];
        THeightDataSource::StartPreparingData(tile);
    }

    float GroundAt(float x, float y) { return HeightAt(x, y, 33) / 128; }

private:
    static int Wrap(int v) { return ((v % kMapSize) + kMapSize) % kMapSize; }
    static size_t Index(int x, int y) { return static_cast<size_t>(y * (kMapSize + 1) + x); }
    std::vector<int16_t> map_;
};

// The terrain renderer with its draw callback timed.
class TTimedTerrainRenderer : public TGLTerrainRenderer {
public:
    void Draw(TRenderContextInfo& rci) override {
        const auto start = std::chrono::steady_clock::now();
        TGLTerrainRenderer::Draw(rci);
        Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double Seconds = 0;
};

// Triangles of one frame as one plain indexed array, in the terrain's local
// grid units, drawn with the terrain's own height scale and half-tile shift.
struct TFrameTriangles {
    TAffineVectorList vertices;
    TTexPointList texCoords;
    TIntegerList indices;
};

class TPlainTriangles : public TGLBaseSceneObject {
public:
    void Draw(TRenderContextInfo&) override {
        const auto start = std::chrono::steady_clock::now();
        const TFrameTriangles& frame = *Frame;
        glPushMatrix();
        glScalef(1, 1, 0.0078125f);
        glTranslatef(-0.5f * TileSize, -0.5f * TileSize, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, frame.vertices.List());
        glTexCoordPointer(2, GL_FLOAT, 0, frame.texCoords.List());
        glDrawElements(GL_TRIANGLES, frame.indices.Count(), GL_UNSIGNED_INT, frame.indices.List());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const TFrameTriangles* Frame = nullptr;
    float TileSize = 32;
    double Seconds = 0;
};

// Appends the mesh a patch drew this frame, as separate triangles.
void AppendPatch(const TGLROAMPatch& patch, TFrameTriangles& frame) {
    TAffineVectorList vertices;
    TIntegerList indices;
    TTexPointList texCoords;
    patch.BuildMesh(vertices, indices, texCoords);
    const int base = frame.vertices.Count();
    for (int i = 0; i < vertices.Count(); ++i) {
        frame.vertices.Add(vertices[i]);
        frame.texCoords.Add(texCoords[i]);
    }
    auto add = [&](int a, int b, int c) {
        if (a == b || b == c || a == c) return;  // the strips' joining triangles
        frame.indices.Add(base + a, base + b, base + c);
    };
    if (patch.HighRes()) {
        for (int i = 0; i + 2 < indices.Count(); ++i)
            if (i % 2 == 0) add(indices[i], indices[i + 1], indices[i + 2]);
            else add(indices[i + 1], indices[i], indices[i + 2]);
    } else {
        for (int i = 0; i + 2 < indices.Count(); i += 3) add(indices[i], indices[i + 1], indices[i + 2]);
    }
}

// The scene of the program, reduced to what the terrain needs.
class TTerrainScene {
public:
    TTerrainScene(float qualityDistance, TTileCulling culling) : gl_(kViewWidth, kViewHeight) {
        if (!gl_.available()) return;
        ReadGLExtensions(HeadlessGLContext::procAddress);
        Terrain = world_.Objects().AddNewChild<TTimedTerrainRenderer>();
        Terrain->SetUp(0, 0, 1);
        Terrain->SetDirection(0, 1, 0);
        Terrain->SetTileSize(32);
        Terrain->SetTilesPerTexture(4);
        Terrain->SetQualityDistance(qualityDistance);
        Terrain->SetTileCulling(culling);
        Terrain->SetHeightDataSource(&source_);
        Plain = world_.Objects().AddNewChild<TPlainTriangles>();
        Plain->SetUp(0, 0, 1);
        Plain->SetDirection(0, 1, 0);
        Plain->SetVisible(false);
        camera_ = world_.Objects().AddNewChild<TGLCamera>();
        camera_->SetFocalLength(100);
        camera_->SetDepthOfView(100);
        renderer_.SetWorld(&world_);
        renderer_.SetCamera(camera_);
        renderer_.SetFogEnable(true);
        renderer_.SetFogStart(50);
        renderer_.SetFogEnd(100);
        Terrain->OnPatchPostRender = [this](TGLTerrainRenderer*, TRenderContextInfo&,
                                            const std::vector<TGLROAMPatch*>& patches) {
            if (!capture_) return;
            for (const TGLROAMPatch* patch : patches) AppendPatch(*patch, *capture_);
        };
    }
    ~TTerrainScene() {
        if (gl_.available()) world_.DestroyHandles();
    }

    bool Available() const { return gl_.available(); }

    // Places the third-person camera of walking frame i: 10 behind the
    // walking anchor, 2 above it, looking at it.
    void PlaceCamera(int i) {
        const float z = 20 + 0.75f * static_cast<float>(i);
        const float x = 40 + 0.2f * static_cast<float>(i);
        // World x is the terrain's local -x, world z its local y.
        const float anchorY = source_.GroundAt(-x, z) + 1;
        const float cameraY = std::max(anchorY + 1, source_.GroundAt(-x, z - 10) + 2);
        camera_->SetPosition(x, cameraY, z - 10);
        camera_->SetDirection(VectorMake(0, anchorY - cameraY, 10));
    }

    void Frame(TFrameTriangles* capture = nullptr) {
        capture_ = capture;
        renderer_.Render(kViewWidth, kViewHeight);
        glFinish();
        capture_ = nullptr;
    }

    TTimedTerrainRenderer* Terrain = nullptr;
    TPlainTriangles* Plain = nullptr;

private:
    HeadlessGLContext gl_;
    TMapHDS source_;
    TGLWorld world_;
    TGLCamera* camera_ = nullptr;
    TGLSceneRenderer renderer_;
    TFrameTriangles* capture_ = nullptr;
};

void BM_TerrainFrame(benchmark::State& state) {
    TTerrainScene scene(static_cast<float>(state.range(0)), static_cast<TTileCulling>(state.range(1)));
    if (!scene.Available()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    for (int i = 0; i < kWalkFrames; ++i) {  // tiles prepared, display lists compiled
        scene.PlaceCamera(i);
        scene.Frame();
    }
    scene.Terrain->Seconds = 0;
    int frame = 0;
    double triangles = 0;
    for (auto _ : state) {
        scene.PlaceCamera(frame++ % kWalkFrames);
        scene.Frame();
        triangles += scene.Terrain->TrianglesDrawn();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["renderer_ms"] = scene.Terrain->Seconds * 1000 / frames;
    state.counters["triangles"] = triangles / frames;
}

void BM_PlainTriangles(benchmark::State& state) {
    TTerrainScene scene(static_cast<float>(state.range(0)), static_cast<TTileCulling>(state.range(1)));
    if (!scene.Available()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    std::vector<TFrameTriangles> frames(kWalkFrames);
    for (int i = 0; i < kWalkFrames; ++i) {
        scene.PlaceCamera(i);
        scene.Frame(&frames[static_cast<size_t>(i)]);
    }
    scene.Terrain->SetVisible(false);
    scene.Plain->SetVisible(true);
    int frame = 0;
    double triangles = 0;
    for (auto _ : state) {
        const int i = frame++ % kWalkFrames;
        scene.PlaceCamera(i);
        scene.Plain->Frame = &frames[static_cast<size_t>(i)];
        scene.Frame();
        triangles += frames[static_cast<size_t>(i)].indices.Count() / 3;
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["renderer_ms"] = scene.Plain->Seconds * 1000 / count;
    state.counters["triangles"] = triangles / count;
}

// The program's scene reduced to the terrain: its landscape, the terrain in
// a dummy cube and the third-person camera 10 behind and 2 above the anchor
// that stands 1 above the ground at the origin.
void BM_ProgramStart(benchmark::State& state) {
    HeadlessGLContext gl(kViewWidth, kViewHeight);
    if (!gl.available()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    ReadGLExtensions(HeadlessGLContext::procAddress);
    TGLWorld world;
    TGLDummyCube* dcTerrain = world.Objects().AddNewChild<TGLDummyCube>();
    auto* terrain = dcTerrain->AddNewChild<TTimedTerrainRenderer>();
    terrain->SetUp(0, 0, 1);
    terrain->SetDirection(0, 1, 0);
    terrain->SetTilesPerTexture(1);
    terrain->SetTileCulling(static_cast<TTileCulling>(state.range(0)));
    TGLDummyCube* anchor = dcTerrain->AddNewChild<TGLDummyCube>();
    anchor->SetDirection(0, 0, 1);
    TGLCamera* camera = anchor->AddNewChild<TGLDummyCube>()->AddNewChild<TGLCamera>();
    camera->SetFocalLength(100);
    camera->SetDepthOfView(100);
    camera->SetTargetObject(anchor);
    tGLFractalHDS land(kProgramLandscapeName);
    tRandomStream random;
    BuildAndShowLandscape(ProgramLandscapeSettings(), random, land, *terrain);  // the program's landscape
    terrain->SetQualityDistance(100);
    const float y = terrain->HeightAt(VectorMake(0, 0, 0, 0)) + 1;
    anchor->SetPosition(0, y, 0);
    camera->SetPosition(0, 2, -10);
    TVector at = camera->WorldPosition();
    at.y = std::max(y + 1, terrain->HeightAt(at) + 2);
    camera->SetWorldPosition(at);
    TGLSceneRenderer view;
    view.SetWorld(&world);
    view.SetCamera(camera);
    view.SetFogEnable(true);
    view.SetFogStart(50);
    view.SetFogEnd(100);
    view.Render(kViewWidth, kViewHeight);  // tiles prepared, display lists compiled
    glFinish();
    terrain->Seconds = 0;
    for (auto _ : state) {
        view.Render(kViewWidth, kViewHeight);
        glFinish();
    }
    state.counters["renderer_ms"] = terrain->Seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["triangles"] = terrain->TrianglesDrawn();
    world.DestroyHandles();
}

}  // namespace

BENCHMARK(BM_ProgramStart)->Arg(1)->Arg(0)->ArgName("Culling")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerrainFrame)
    ->ArgsProduct({{100, 0}, {1, 0}})
    ->ArgNames({"QualityDistance", "Culling"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainTriangles)
    ->ArgsProduct({{100, 0}, {0}})
    ->ArgNames({"QualityDistance", "Culling"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
