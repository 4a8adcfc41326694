#pragma once
// The landscape build: the settings, a random stream and a progress hook in,
// the maps out. It runs the steps of LandscapeSteps.h in a fixed order:
//
//   relief (unless a primer is kept: cleared map), rain, life, sea shore,
//   terraces, sea, edge copy; with land cover the normals, the light map
//   (diffuse light, shadows, smoothing, or a uniform light) and one ground
//   texture per tile.
//
// The build needs no renderer and touches nothing outside its arguments: two
// builds may run at once on different threads and give the same bytes as
// one alone. A host shows the maps through tGLFractalHDS (GLRandomHDS.h).

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Random.h"
#include "base/VectorGeometry.h"
#include "landscape/BuildProgress.h"
#include "landscape/HeightmapFile.h"
#include "landscape/LandCover.h"
#include "landscape/LandscapeMaps.h"
#include "landscape/LandscapeSettings.h"
#include "scene/Bitmap24.h"

// How long one step of a build took.
struct tLandscapeStepTime {
    std::string Step;
    double Seconds = 0;
};

// What a build makes.
struct tLandscapeMaps {
    // The settings it was built with.
    LandscapeSettings Settings;
    // Side of the square maps minus one: 2 to the power Settings.Depth.
    int MapSize = 0;
    // (MapSize+1) x (MapSize+1) heights in map units.
    tMapOfSingle HeightMap;
    // (MapSize+1) x (MapSize+1) surface normals; only with land cover and KeepNormals.
    tMapOfVector NormalMap;
    // ((MapSize+1) x TextureScale) squared light intensities; only with land
    // cover and tLandscapeBuildOptions::KeepLightMap.
    tMapOfSingle LightMap;
    // The samples of the map's own along x and y: MapSize + 1, or a
    // heightmap's width and height. Past them (a heightmap extended to the
    // square) nothing is drawn unless the map tiles.
    int Width = 0;
    int Height = 0;
    // The relief's range as the generator tracked it (a heightmap's lowest
    // and highest height), in map units.
    float MinHeight = 0;
    float MaxHeight = 0;
    float HeightRange = 0;
    // The terrain renderer's scale for the map: (1, 1, MapSize / 128).
    TAffineVector Scale{1, 1, 1};
    // The renderer's tile size for the map, and the land-cover textures along
    // each side of the map (MapSize div TileSize).
    int TileSize = 0;
    int TilesPerSide = 0;
    // With land cover (and KeepTextures), tile (a, b)'s texture at [b * TilesPerSide + a].
    std::vector<TBitmap24> Textures;
    // Every step the build ran, in order, with its duration.
    std::vector<tLandscapeStepTime> StepTimes;
    // The random stream's state where the land cover began (or would have):
    // a heightmap of these heights starting from it paints the same textures.
    uint32_t LandCoverRandomState = 0;
};

struct tLandscapeBuildOptions {
    // Asked between rows (and between the cells of the long steps): the build
    // then returns nothing.
    std::stop_token Stop;
    // Threads for the steps that share their rows out (0: every core); the
    // maps come out the same whatever the count.
    int ThreadCount = 0;
    // With Settings.PrimerLandscape: the heights to keep, (MapSize+1) squared,
    // EmptyHeight where the generator is to make one; empty: every cell.
    tMapOfSingle Primer;
    // Return the light map (with land cover).
    bool KeepLightMap = false;
    // Return the land-cover textures; otherwise each is let go once handed to TextureFinished.
    bool KeepTextures = true;
    // The land-cover colours; null: water blue, land green.
    tDrawTexture DrawTexture;
    tTextureFinished TextureFinished;
};

// The renderer's tile size for a map of MapSize n: 32 above 32, else the
// largest power of two not above n - 1, as the renderer rounds it.
int LandscapeTileSize(int n);

// Builds the landscape of settings. The relief seeds random with
// settings.Seed; the land cover's default colours draw on from there. hook
// runs on the calling thread between cells and as each task starts.
//
// Returns the maps and leaves random where the build's draws ended; returns
// nothing, random unchanged, when options.Stop asked the build to stop.
// Throws Exception for settings it cannot build (random unchanged).
std::optional<tLandscapeMaps> BuildLandscape(const LandscapeSettings& settings, tRandomStream& random,
                                             const tBuildHook& hook = {}, const tLandscapeBuildOptions& options = {});

// The settings a heightmap of side samples (2^n + 1) is built with: Depth n
// and none of the relief's steps (no primer, erosion, terraces or sea); the
// land cover's settings as given.
LandscapeSettings HeightmapLandscapeSettings(LandscapeSettings settings, int side);

// Lights and paints a heightmap as BuildLandscape does its relief: with the
// settings' land cover the same normals, light map, shadows, smoothing and
// textures, on the heights as they stand. The textures' default colours draw
// from the state heightmap.LandCoverRandomState names, else from random
// seeded with settings.Seed as the relief would seed it. Returns and throws
// as BuildLandscape does.
std::optional<tLandscapeMaps> BuildHeightmapLandscape(const tHeightmap& heightmap, const LandscapeSettings& settings,
                                                      tRandomStream& random, const tBuildHook& hook = {},
                                                      const tLandscapeBuildOptions& options = {});
