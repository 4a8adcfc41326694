#pragma once
// The tile source that shows a built landscape (LandscapeBuild.h) in a
// terrain renderer: it hands the renderer the map's tile size and scale,
// registers the land-cover textures as library materials and fills the
// renderer's height tiles from the height map. Building and showing are
// apart: a host builds anywhere (another thread too) and hands the maps over
// between frames with SetMaps.

#include <memory>
#include <string>

#include "landscape/LandscapeBuild.h"
#include "terrain/GLHeightData.h"

class TGLTerrainRenderer;

class tGLFractalHDS : public THeightDataSource {
public:
    // A landscape named name: its land-cover materials are named after it.
    explicit tGLFractalHDS(std::string name);
    ~tGLFractalHDS() override;

    // The renderer showing this landscape; not owned. Linking makes this
    // source the renderer's HeightDataSource and, for a landscape that does
    // not tile, installs GetTerrainBounds as its bounds handler; null unlinks.
    TGLTerrainRenderer* TerrainRenderer() const { return terrainRenderer_; }
    void SetTerrainRenderer(TGLTerrainRenderer* value);

    // Shows maps: MaxPoolSize := 2 MapSize^2; a linked renderer gets the
    // map's tile size, textures per tile, scale and bounds; the land-cover
    // textures become materials TileMaterialName(a, b) of the renderer's
    // library (not lit, clamped; a material of that name left by earlier maps
    // gets the new picture); then every cached tile is marked dirty.
    void SetMaps(tLandscapeMaps maps);
    const tLandscapeMaps& Maps() const { return maps_; }
    const LandscapeSettings& Settings() const { return maps_.Settings; }
    // Side of the square maps minus one; 0 before any maps.
    int MapSize() const { return maps_.MapSize; }

    // Name of the material of tile (a, b) (see ::TileMaterialName).
    std::string TileMaterialName(int a, int b) const;
    // Tiles along each side of the landscape.
    int TilesPerSide() const { return maps_.TilesPerSide; }
    // The renderer's bounds handler: the one stored copy of the landscape.
    void GetTerrainBounds(float& l, float& t, float& r, float& b) const;

    // Fills a tile from the height map; tile positions repeat with period MapSize.
    void StartPreparingData(THeightData* heightData) override;

private:
    void UpdateBoundsHandler();
    void ReleaseMaterialTextures();

    TGLTerrainRenderer* terrainRenderer_ = nullptr;
    tLandscapeMaps maps_;
    // Points here while this source lives; handlers given to the renderer hold it.
    std::shared_ptr<tGLFractalHDS*> self_ = std::make_shared<tGLFractalHDS*>(this);
};

// What the program does at start-up: links landscape to renderer, builds
// settings drawing from random and shows the maps. False, with nothing
// changed but the link, when options.Stop stopped the build.
bool BuildAndShowLandscape(const LandscapeSettings& settings, tRandomStream& random, tGLFractalHDS& landscape,
                           TGLTerrainRenderer& renderer, const tBuildHook& hook = {},
                           const tLandscapeBuildOptions& options = {});
