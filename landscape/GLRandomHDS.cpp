#include "landscape/GLRandomHDS.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>

#include "base/Exceptions.h"
#include "base/Random.h"
#include "base/Rounding.h"
#include "landscape/FractalGenerator.h"
#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Landscape sources made in this process; names them. Atomic: sources may be
// made on several threads, and each must get a number of its own.
std::atomic<int> landscapeCount = 0;

constexpr int kMaxMapSize = 16384;  // keeps MaxPoolSize = 2 n n within 32 bits

// The renderer's height scale grows with the map, so that bigger maps keep the
// relief's proportions: a map this many cells wide is drawn one height unit to
// one world unit.
constexpr double kUnitScaleMapSize = 128.0;

}  // namespace

// ---- tGLBaseRandomHDS ----

tGLBaseRandomHDS::tGLBaseRandomHDS() {
    const int number = ++landscapeCount;
    SetName("RandomLandscape" + std::to_string(number));
    settings_.Seed = static_cast<int32_t>(RandSeed());
}

tGLBaseRandomHDS::~tGLBaseRandomHDS() = default;

// ---- tGLCustomRandomHDS ----

tGLCustomRandomHDS::tGLCustomRandomHDS() {
    settings_.LandCover = true;
    OnDrawTexture = tDefaultTextureDrawer{this};
}

tGLCustomRandomHDS::~tGLCustomRandomHDS() {
    // The preparation thread must not fill tiles from maps being torn down.
    StopPreparationThread();
    // A renderer that outlives this source keeps its bounds handler: it must
    // no longer reach here.
    *self_ = nullptr;
    tMapOfSingle().swap(HeightMap);
    tMapOfVector().swap(NormalMap);
    tMapOfSingle().swap(LightMap);
    // The tile materials stay in the library; their textures leave OpenGL.
    try {
        // A renderer destroyed before this source stopped watching it.
        if (!terrainRenderer_ || !HasFreeNotification(terrainRenderer_)) return;
        TGLMaterialLibrary* library = terrainRenderer_->MaterialLibrary();
        if (!library) return;
        const int tiles = TilesPerSide();
        for (int a = 0; a < tiles; ++a) {
            for (int b = 0; b < tiles; ++b) {
                if (TGLLibMaterial* material = library->LibMaterialByName(TileMaterialName(a, b, tiles))) {
                    material->Material().Texture().DestroyHandles();
                }
            }
        }
    } catch (...) {
        // Nothing a destructor could do about it.
    }
}

void tGLCustomRandomHDS::InstallBoundsHandler() {
    terrainRenderer_->OnGetTerrainBounds = [self = self_](float& l, float& t, float& r, float& b) {
        if (*self) (*self)->GetTerrainBounds(l, t, r, b);
    };
}

void tGLCustomRandomHDS::SetTerrainRenderer(TGLTerrainRenderer* value) {
    // Letting go of a renderer leaves it without a source and without bounds.
    if (terrainRenderer_ && terrainRenderer_ != value) {
        terrainRenderer_->OnGetTerrainBounds = nullptr;
        if (terrainRenderer_->HeightDataSource() == this) terrainRenderer_->SetHeightDataSource(nullptr);
    }
    terrainRenderer_ = value;
    if (!terrainRenderer_) return;
    InstallBoundsHandler();
    terrainRenderer_->SetHeightDataSource(this);
}

void tGLCustomRandomHDS::SetCyclic(bool value) {
    settings_.Cyclic = value;
    if (!terrainRenderer_) return;
    if (value) {
        terrainRenderer_->OnGetTerrainBounds = nullptr;
    } else {
        InstallBoundsHandler();
    }
}

void tGLCustomRandomHDS::SetMapSize(int n) {
    if (n < 2 || n > kMaxMapSize) {
        throw Exception("MapSize must lie in 2 .. " + std::to_string(kMaxMapSize) + ", not " + std::to_string(n));
    }
    mapSize_ = n;
    // The largest power of two not above n - 1 (Trunc of its base-2 logarithm, taken exactly).
    const int tileSize = n > 32 ? 32 : 1 << (std::bit_width(static_cast<unsigned>(n - 1)) - 1);
    HeightMap = MakeMap(n + 1, EmptyHeight);
    // Made by BuildNormalMap when something needs the normals.
    tMapOfVector().swap(NormalMap);
    SetMaxPoolSize(2 * n * n);
    if (terrainRenderer_) {
        terrainRenderer_->SetTileSize(tileSize);
        // One repeat of the ground texture over the whole map, as a fraction
        // where the renderer raised the tile size above the map (MapSize 2
        // and 4 take tile size 8): a whole division gave 0 tiles per texture,
        // and the ground showed one colour.
        terrainRenderer_->SetTilesPerTexture(static_cast<float>(n) / static_cast<float>(terrainRenderer_->TileSize()));
    }
}

void tGLCustomRandomHDS::SetThreadCount(int value) {
    if (value < 0) throw Exception("ThreadCount must not be negative, not " + std::to_string(value));
    threadCount_ = value;
}

void tGLCustomRandomHDS::SetTask(const std::string& name, int progress) {
    taskName_ = name;
    progress_ = progress;
    ++taskSerial_;
}

void tGLCustomRandomHDS::SetRowProgress(int k) { progress_ = RoundToInt(100.0 * k / mapSize_); }

void tGLCustomRandomHDS::BuildLandscape() {
    stepTimes_.clear();
    auto timed = [this](const char* step, auto&& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        stepTimes_.push_back({step, took.count()});
    };

    // The light map lives only during a build, also one that fails.
    struct ReleaseLightMap {
        tMapOfSingle& map;
        ~ReleaseLightMap() { tMapOfSingle().swap(map); }
    } releaseLightMap{LightMap};

    SetTask("Landscape generation", 0);
    if (!settings_.PrimerLandscape) timed("ClearHeightMap", [this] { ClearHeightMap(); });
    timed("BuildHeightField", [this] { BuildHeightField(); });
    if (settings_.ErosionByRain) timed("ErodeByRain", [this] { ErodeByRain(); });
    if (settings_.ErosionByLife) timed("ErodeByLife", [this] { ErodeByLife(); });
    if (settings_.ErosionBySea) timed("ErodeBySea", [this] { ErodeBySea(); });
    if (settings_.Terraces) timed("BuildTerraces", [this] { BuildTerraces(); });
    if (settings_.Sea) timed("BuildSea", [this] { BuildSea(); });
    if (settings_.Cyclic) timed("CopyCyclicEdges", [this] { CopyCyclicEdges(); });
    if (settings_.LandCover) timed("BuildNormalMap", [this] { BuildNormalMap(); });
    // Each map goes as soon as its last reader is done: the normals after
    // the light of the cells unless they are kept or a handler of the
    // textures may read them; the light map after the textures.
    struct ForgetReleasedNormals {
        bool& released;
        ~ForgetReleasedNormals() { released = false; }
    } forgetReleasedNormals{normalsReleased_};
    const bool releaseNormals = !settings_.KeepNormals && OnDrawTexture.target<tDefaultTextureDrawer>() != nullptr;
    if (settings_.LandCover) {
        if (settings_.Lighting) {
            timed("BuildLightMap", [this, releaseNormals] { ComputeLightMap(releaseNormals); });
        } else {
            if (releaseNormals) tMapOfVector().swap(NormalMap);
            timed("FillLightMap", [this] { FillLightMap(); });
        }
        normalsReleased_ = releaseNormals;
    }
    if (settings_.LandCover) timed("BuildTextures", [this] { BuildTextures(); });
    if (!settings_.KeepNormals) tMapOfVector().swap(NormalMap);
    tMapOfSingle().swap(LightMap);
    SetTask(kUpdatingRendererTask, 0);
    ProcessMessages();
    timed("MarkAllDirty", [this] { MarkAllDirty(); });
}

int tGLCustomRandomHDS::BoundIndex(double v) const {
    // Most coordinates already lie in the map: the same index without fmod.
    if (v >= 0 && v < mapSize_) return static_cast<int>(v);
    if (mapSize_ < 1) throw Exception("The landscape has no map yet (MapSize 0)");
    if (!std::isfinite(v)) throw Exception("Map coordinates must be finite");
    if (settings_.Cyclic) {
        double r = std::fmod(v, mapSize_);
        if (r < 0) r += mapSize_;
        return static_cast<int>(r);
    }
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(mapSize_)));
}

// Wrapping takes a true modulo, so that coordinates below -MapSize wrap as
// well as those above it.
void tGLCustomRandomHDS::BoundCoordinates(int& x, int& y) const {
    if (mapSize_ < 1) throw Exception("The landscape has no map yet (MapSize 0)");
    const int64_t n = mapSize_;
    if (settings_.Cyclic) {
        // Most coordinates already lie in 0 .. MapSize-1.
        if (x < 0 || x >= n) x = static_cast<int>((x % n + n) % n);
        if (y < 0 || y >= n) y = static_cast<int>((y % n + n) % n);
    } else {
        x = std::clamp(x, 0, mapSize_);
        y = std::clamp(y, 0, mapSize_);
    }
}

float tGLCustomRandomHDS::BoundedHeight(int x, int y) const {
    BoundCoordinates(x, y);
    return HeightMap[x][y];
}

float tGLCustomRandomHDS::InterpolatedMapHeight(float x, float y) const {
    // Whole parts as doubles, so that any finite coordinate has a cell; the
    // fractional parts are exact.
    const double i = std::trunc(x);
    const double j = std::trunc(y);
    const double fi = x - i;
    const double fj = y - j;
    auto height = [this](double a, double b) -> double { return HeightMap[BoundIndex(a)][BoundIndex(b)]; };
    if (fi > fj) {
        const double h00 = height(i, j);
        const double h10 = height(i + 1, j);
        const double h11 = height(i + 1, j + 1);
        return static_cast<float>(h10 + (h00 - h10) * (1 - fi) + (h11 - h10) * fj);
    }
    const double h00 = height(i, j);
    const double h01 = height(i, j + 1);
    const double h11 = height(i + 1, j + 1);
    return static_cast<float>(h01 + (h11 - h01) * fi + (h00 - h01) * (1 - fj));
}

float tGLCustomRandomHDS::NormalisedHeight(int x, int y) const {
    return static_cast<float>((static_cast<double>(BoundedHeight(x, y)) - MinHeight) / HeightRange * 1000);
}

TAffineVector tGLCustomRandomHDS::TerrainScale() const {
    if (!terrainRenderer_) throw Exception("No TerrainRenderer defined");
    return AffineVectorMake(terrainRenderer_->Scale());
}

void tGLCustomRandomHDS::GetTerrainBounds(float& l, float& t, float& r, float& b) const {
    l = 0;
    t = static_cast<float>(mapSize_);
    r = static_cast<float>(mapSize_);
    b = 0;
}

void tGLCustomRandomHDS::ClearHeightMap() {
    for (auto& row : HeightMap) std::fill(row.begin(), row.end(), EmptyHeight);
}

// ---- tGLFractalHDS ----

tGLFractalHDS::tGLFractalHDS() {
    SetDepth(4);
    settings_.Sea = true;
    SetAmplitude(50);
    settings_.Roughness = 0.4f;
}

void tGLFractalHDS::SetDepth(int value) {
    if (value < kMinLandscapeDepth || value > kMaxLandscapeDepth) {
        throw Exception("Depth must lie in " + std::to_string(kMinLandscapeDepth) + " .. " +
                        std::to_string(kMaxLandscapeDepth) + ", not " + std::to_string(value));
    }
    settings_.Depth = value;
    SetMapSize(RoundToInt(std::pow(2.0, value)));
}

void tGLFractalHDS::SetAmplitude(int value) {
    settings_.Amplitude = value;
    MinHeight = static_cast<float>(-(value / 2.0) * kMapUnitsPerHeightUnit);  // -value overflows for the lowest int
    MaxHeight = -MinHeight;
    HeightRange = static_cast<float>(static_cast<double>(value) * kMapUnitsPerHeightUnit);
}

void tGLFractalHDS::SetSettings(const LandscapeSettings& value) {
    SetDepth(value.Depth);
    SetAmplitude(value.Amplitude);
    settings_ = value;
    SetCyclic(value.Cyclic);
}

void ApplyLandscapeSettings(const LandscapeSettings& settings, tGLFractalHDS& landscape, TGLTerrainRenderer& renderer) {
    landscape.SetTerrainRenderer(&renderer);
    landscape.SetSettings(settings);
}

void tGLFractalHDS::BuildHeightField() {
    GenerateFractalHeights(settings_.Depth, settings_.Seed, settings_.Amplitude, HeightMap, settings_.Cyclic,
                           settings_.Roughness, MinHeight, MaxHeight);
    HeightRange = MaxHeight - MinHeight;
    TerrainScale();  // fails without a renderer
    TVector scale = terrainRenderer_->Scale();
    scale.x = 1;
    terrainRenderer_->SetScale(scale);
    scale.y = 1;
    terrainRenderer_->SetScale(scale);
    scale.z = static_cast<float>(mapSize_ / kUnitScaleMapSize);
    terrainRenderer_->SetScale(scale);
}
