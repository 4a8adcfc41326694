#pragma once
// A landscape's settings and maps as the build hands them from step to step,
// for tests that run one step at a time: each member function runs one free
// step function of LandscapeSteps.h (or LandCover.h) with the arguments the
// build gives it.

#include <string>
#include <vector>

#include "base/Random.h"
#include "landscape/LandCover.h"
#include "landscape/LandscapeBuild.h"
#include "landscape/LandscapeSteps.h"
#include "terrain/GLHeightData.h"

struct tStepLandscape {
    tStepLandscape() { SetDepth(4); }

    // Depth and MapSize 2^depth; the height map becomes (MapSize+1)^2 cells of EmptyHeight.
    void SetDepth(int depth) {
        Settings.Depth = depth;
        HeightMap = tMapOfSingle((1 << depth) + 1, EmptyHeight);
    }
    // Any MapSize, for the steps that take any.
    void SetMapSize(int n) { HeightMap = tMapOfSingle(n + 1, EmptyHeight); }
    int MapSize() const { return HeightMap.Side() - 1; }
    // Runs hook for every pump of the steps.
    void SetHook(tBuildHook hook) { Progress = tBuildProgress(std::move(hook), {}); }
    void Fill(float height) { HeightMap = tMapOfSingle(MapSize() + 1, height); }
    tReliefRange Relief() const { return {MinHeight, MaxHeight, HeightRange}; }
    float SeaLevel() const { return Settings.SeaLevel * kMapUnitsPerHeightUnit; }

    void ErodeByRain() {
        ::ErodeByRain(HeightMap, Settings.Cyclic, Relief(), SeaLevel(), Settings.RainErosionRate,
                      Settings.RainDepositRate, Progress);
    }
    void ErodeByLife() { ::ErodeByLife(HeightMap, Settings.Cyclic, Settings.LifeCentreWeight, Progress); }
    void ErodeBySea() { ::ErodeBySea(HeightMap, SeaLevel(), Settings.SeaErosionBand, Progress); }
    void BuildTerraces() { ::BuildTerraces(HeightMap, MaxHeight, SeaLevel(), Settings.TerraceCount); }
    void BuildSea() { ::BuildSea(HeightMap, SeaLevel(), Settings.SeaTransparency * kMapUnitsPerHeightUnit); }
    void CopyCyclicEdges() { ::CopyCyclicEdges(HeightMap); }
    void BuildNormalMap() { NormalMap = ::BuildNormalMap(HeightMap, Settings.Cyclic, Scale, Threads, Progress); }
    // The light map as the build makes it: diffuse light, shadows, smoothing.
    void BuildLightMap() {
        LightMap = SpreadCellLight(DiffuseLight(NormalMap, Settings.LightDirection, Threads, Progress),
                                   Settings.TextureScale, Threads);
        if (Settings.Shadows) {
            CastShadows(LightMap, HeightMap, Settings.Cyclic, Settings.LightDirection, Scale, Settings.TextureScale,
                        Threads, Progress);
        }
        if (Settings.LightSmoothing) SmoothLightMap(LightMap, Settings.TextureScale, Threads, Progress);
    }
    void FillLightMap() { LightMap = ::FillLightMap(MapSize(), Settings.TextureScale); }
    // The land-cover textures, [b * tiles + a], of tiles of tileSize cells.
    std::vector<TBitmap24> BuildTextures(int tileSize) {
        tLandCoverInput input;
        input.Heights = &HeightMap;
        input.Cyclic = Settings.Cyclic;
        input.Normals = NormalMap.Empty() ? nullptr : &NormalMap;
        input.LightMap = &LightMap;
        input.LightMapLayout = LightMapLayout;
        input.TileSize = tileSize;
        input.TextureScale = Settings.TextureScale;
        input.LightColor = Settings.LightColor;
        input.AmbientLight = Settings.AmbientLight;
        input.SeaLevel = Settings.SeaLevel;
        input.DrawTexture = DrawTexture;
        input.TextureFinished = TextureFinished;
        input.Threads = Threads;
        return PaintLandCover(input, Random, Progress);
    }

    LandscapeSettings Settings;
    tMapOfSingle HeightMap;
    tMapOfVector NormalMap;
    tMapOfSingle LightMap;
    // How BuildTextures reads LightMap (the light steps make it by columns).
    tLightMapLayout LightMapLayout = tLightMapLayout::ByColumns;
    float MinHeight = 0;
    float MaxHeight = 0;
    float HeightRange = 0;
    // The renderer's scale the normals and shadows read (a build's is (1, 1, MapSize / 128)).
    TAffineVector Scale{1, 1, 1};
    tRandomStream Random;
    tBuildProgress Progress;
    int Threads = 0;
    tDrawTexture DrawTexture;
    tTextureFinished TextureFinished;
};
