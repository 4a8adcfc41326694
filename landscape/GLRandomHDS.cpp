#include "landscape/GLRandomHDS.h"

#include <algorithm>
#include <utility>

#include "scene/GLMaterial.h"
#include "terrain/GLTerrainRenderer.h"

tGLFractalHDS::tGLFractalHDS(std::string name) { SetName(std::move(name)); }

tGLFractalHDS::~tGLFractalHDS() {
    // The preparation thread must not fill tiles from maps being torn down.
    StopPreparationThread();
    // A renderer that outlives this source keeps its bounds handler: it must
    // no longer reach here.
    *self_ = nullptr;
    ReleaseMaterialTextures();
}

// The tile materials stay in the library; their textures leave OpenGL.
void tGLFractalHDS::ReleaseMaterialTextures() {
    try {
        // A renderer destroyed before this source stopped watching it.
        if (!terrainRenderer_ || !HasFreeNotification(terrainRenderer_)) return;
        TGLMaterialLibrary* library = terrainRenderer_->MaterialLibrary();
        if (!library || !maps_.Settings.LandCover) return;
        const int tiles = TilesPerSide();
        for (int a = 0; a < tiles; ++a) {
            for (int b = 0; b < tiles; ++b) {
                if (TGLLibMaterial* material = library->LibMaterialByName(TileMaterialName(a, b))) {
                    material->Material().Texture().DestroyHandles();
                }
            }
        }
    } catch (...) {
        // Nothing a destructor could do about it.
    }
}

void tGLFractalHDS::UpdateBoundsHandler() {
    if (maps_.Settings.Cyclic) {
        terrainRenderer_->OnGetTerrainBounds = nullptr;
        return;
    }
    terrainRenderer_->OnGetTerrainBounds = [self = self_](float& l, float& t, float& r, float& b) {
        if (*self) (*self)->GetTerrainBounds(l, t, r, b);
    };
}

void tGLFractalHDS::SetTerrainRenderer(TGLTerrainRenderer* value) {
    // Letting go of a renderer leaves it without a source and without bounds.
    if (terrainRenderer_ && terrainRenderer_ != value) {
        terrainRenderer_->OnGetTerrainBounds = nullptr;
        if (terrainRenderer_->HeightDataSource() == this) terrainRenderer_->SetHeightDataSource(nullptr);
    }
    terrainRenderer_ = value;
    if (!terrainRenderer_) return;
    UpdateBoundsHandler();
    terrainRenderer_->SetHeightDataSource(this);
}

void tGLFractalHDS::SetMaps(tLandscapeMaps maps) {
    maps_ = std::move(maps);
    const int n = maps_.MapSize;
    SetMaxPoolSize(2 * n * n);
    if (terrainRenderer_) {
        terrainRenderer_->SetTileSize(maps_.TileSize);
        // One repeat of the ground texture over the whole map, as a fraction
        // where the renderer raised the tile size above the map (MapSize 2
        // and 4 take tile size 8): a whole division gave 0 tiles per texture,
        // and the ground showed one colour.
        terrainRenderer_->SetTilesPerTexture(static_cast<float>(n) / static_cast<float>(terrainRenderer_->TileSize()));
        TVector scale = terrainRenderer_->Scale();
        scale.x = maps_.Scale.x;
        scale.y = maps_.Scale.y;
        scale.z = maps_.Scale.z;
        terrainRenderer_->SetScale(scale);
        UpdateBoundsHandler();
        TGLMaterialLibrary* library = terrainRenderer_->MaterialLibrary();
        const int tiles = maps_.TilesPerSide;
        if (library && maps_.Textures.size() == static_cast<size_t>(tiles) * tiles) {
            // The library takes the pictures over.
            for (int b = 0; b < tiles; ++b) {
                for (int a = 0; a < tiles; ++a) {
                    TBitmap24& picture = maps_.Textures[static_cast<size_t>(b) * tiles + a];
                    const std::string name = TileMaterialName(a, b);
                    TGLLibMaterial* material = library->LibMaterialByName(name);
                    if (material) {
                        // New maps show their own textures, not those of the maps before.
                        material->Material().Texture().Image().Assign(std::move(picture));
                    } else {
                        material = library->AddTextureMaterial(name, std::move(picture));
                    }
                    TGLMaterial& m = material->Material();
                    m.Texture().SetEnabled(true);
                    m.Texture().SetMinFilter(miLinearMipmapLinear);
                    m.Texture().SetMagFilter(maLinear);
                    m.Texture().SetTextureMode(tmModulate);
                    m.Texture().SetTextureWrap(twNone);
                    m.SetMaterialOptions(moNoLighting);
                }
            }
            std::vector<TBitmap24>().swap(maps_.Textures);
        }
    }
    MarkAllDirty();
}

std::string tGLFractalHDS::TileMaterialName(int a, int b) const {
    return ::TileMaterialName(Name(), a, b, TilesPerSide());
}

namespace {

// The far bound of a map of MapSize n whose own samples stop at index last:
// the end of the last tile that holds one of them (n for a map of whole
// tiles, less for a heightmap extended past its edge); a map smaller than
// the renderer's smallest tile fills its one tile.
float EdgeBound(int n, int last, int tileSize) {
    if (tileSize < 1) return static_cast<float>(n);
    const int cells = last >= 0 && last < n ? last : n;
    const int tiles = std::max(1, (cells + tileSize - 1) / tileSize);
    return static_cast<float>(tiles) * static_cast<float>(tileSize);
}

}  // namespace

void tGLFractalHDS::GetTerrainBounds(float& l, float& t, float& r, float& b) const {
    l = 0;
    t = EdgeBound(maps_.MapSize, maps_.Height - 1, maps_.TileSize);
    r = EdgeBound(maps_.MapSize, maps_.Width - 1, maps_.TileSize);
    b = 0;
}

bool BuildAndShowLandscape(const LandscapeSettings& settings, tRandomStream& random, tGLFractalHDS& landscape,
                           TGLTerrainRenderer& renderer, const tBuildHook& hook,
                           const tLandscapeBuildOptions& options) {
    landscape.SetTerrainRenderer(&renderer);
    std::optional<tLandscapeMaps> maps = BuildLandscape(settings, random, hook, options);
    if (!maps) return false;
    landscape.SetMaps(std::move(*maps));
    return true;
}
