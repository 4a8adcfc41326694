#pragma once
// The random landscape: a square, optionally seamlessly tiling height map made
// in memory by a fixed pipeline of steps (relief, erosion, sea, normals, light
// map) and served to a terrain renderer as height tiles.
//
//   tGLBaseRandomHDS    every setting of a random landscape
//   tGLCustomRandomHDS  the maps, the build pipeline, the tile filling
//   tGLFractalHDS       the relief made by the seeded diamond-square generator
//
// Heights are held in map units, 128 per height unit; SeaLevel,
// SeaTransparency and SeaErosionBand are given in height units.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/VectorGeometry.h"
#include "landscape/LandscapeMaps.h"
#include "scene/Bitmap24.h"
#include "terrain/GLHeightData.h"

class TGLTerrainRenderer;
class tGLCustomRandomHDS;

class tGLBaseRandomHDS : public THeightDataSource {
public:
    // Named "RandomLandscape<n>", n counting the landscape sources made in this
    // process; Seed takes the current state of the process-wide generator.
    tGLBaseRandomHDS();
    ~tGLBaseRandomHDS() override;

    // The renderer showing this landscape; not owned. Setting it makes this
    // source the renderer's HeightDataSource and installs GetTerrainBounds as
    // its bounds handler.
    TGLTerrainRenderer* TerrainRenderer() const { return FTerrainRenderer; }
    virtual void SetTerrainRenderer(TGLTerrainRenderer* value) = 0;
    // The landscape tiles seamlessly: coordinates wrap instead of clamping,
    // and a linked renderer is left unbounded.
    bool Cyclic() const { return FCyclic; }
    virtual void SetCyclic(bool value) = 0;

    // Material of every tile while LandCover is off.
    const std::string& MaterialName() const { return FMaterialName; }
    void SetMaterialName(const std::string& value) { FMaterialName = value; }
    // Light-map texels per map cell along each axis; the tiles' texture
    // coordinate scale while LandCover is off.
    int TextureScale() const { return FTextureScale; }
    void SetTextureScale(int value) { FTextureScale = value; }
    // Normals, light map and one ground texture and material per tile.
    bool LandCover() const { return FLandCover; }
    void SetLandCover(bool value) { FLandCover = value; }
    bool Lighting() const { return FLighting; }
    void SetLighting(bool value) { FLighting = value; }
    bool LightSmoothing() const { return FLightSmoothing; }
    void SetLightSmoothing(bool value) { FLightSmoothing = value; }
    bool Shadows() const { return FShadows; }
    void SetShadows(bool value) { FShadows = value; }
    bool Sea() const { return FSea; }
    void SetSea(bool value) { FSea = value; }
    // Height units; held as map units (x 128).
    float SeaLevel() const { return FSeaLevel / 128; }
    void SetSeaLevel(float value) { FSeaLevel = value * 128; }
    // Depth below the sea level, in height units, over which the sea floor
    // keeps a compressed relief; held as map units (x 128).
    float SeaTransparency() const { return FSeaTransparency / 128; }
    void SetSeaTransparency(float value) { FSeaTransparency = value * 128; }
    float AmbientLight() const { return FAmbientLight; }
    void SetAmbientLight(float value) { FAmbientLight = value; }
    int32_t Seed() const { return FSeed; }
    void SetSeed(int32_t value) { FSeed = value; }
    // Heights already in the height map are fixed points of the generator.
    bool PrimerLandscape() const { return FPrimerLandscape; }
    void SetPrimerLandscape(bool value) { FPrimerLandscape = value; }
    // Stored as given, not normalised.
    const TVector& LightDirection() const { return FLightDirection; }
    void SetLightDirection(const TVector& value) { FLightDirection = value; }

    const TVector& LightColor() const { return FLightColor; }
    void SetLightColor(const TVector& value) { FLightColor = value; }
    bool ErosionByRain() const { return FErosionByRain; }
    void SetErosionByRain(bool value) { FErosionByRain = value; }
    float RainErosionRate() const { return FRainErosionRate; }
    void SetRainErosionRate(float value) { FRainErosionRate = value; }
    float RainDepositRate() const { return FRainDepositRate; }
    void SetRainDepositRate(float value) { FRainDepositRate = value; }
    bool ErosionByLife() const { return FErosionByLife; }
    void SetErosionByLife(bool value) { FErosionByLife = value; }
    float LifeCentreWeight() const { return FLifeCentreWeight; }
    void SetLifeCentreWeight(float value) { FLifeCentreWeight = value; }
    bool ErosionBySea() const { return FErosionBySea; }
    void SetErosionBySea(bool value) { FErosionBySea = value; }
    // Height units.
    float SeaErosionBand() const { return FSeaErosionBand; }
    void SetSeaErosionBand(float value) { FSeaErosionBand = value; }
    bool Terraces() const { return FTerraces; }
    void SetTerraces(bool value) { FTerraces = value; }
    int TerraceCount() const { return FTerraceCount; }
    void SetTerraceCount(int value) { FTerraceCount = value; }
    // Colour of the ground texture texel (x, y), of interpolated height z in
    // map units and the cell's normal: the handler sets colour (red, green,
    // blue, alpha in 0 .. 1).
    std::function<void(tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal, TVector& colour)>
        OnDrawTexture;

    // Percentage of the running build step.
    int Progress() const { return FProgress; }
    // Side of the square maps minus one.
    int MapSize() const { return FMapSize; }

protected:
    TGLTerrainRenderer* FTerrainRenderer = nullptr;
    bool FCyclic = true;
    std::string FMaterialName;
    int FTextureScale = 1;
    bool FLandCover = false;
    bool FLighting = true;
    bool FLightSmoothing = true;
    bool FShadows = false;
    bool FSea = false;
    float FSeaLevel = 0;         // map units
    float FSeaTransparency = 0;  // map units
    float FAmbientLight = 0.5f;
    int32_t FSeed = 0;
    bool FPrimerLandscape = false;
    TVector FLightDirection{-1, 0, -1, 0};
    TVector FLightColor{1, 1, 1, 0};
    bool FErosionByRain = true;
    float FRainErosionRate = 0.5f;
    float FRainDepositRate = 0.5f;
    bool FErosionByLife = true;
    float FLifeCentreWeight = 1.0f;
    bool FErosionBySea = false;
    float FSeaErosionBand = 0.01f;  // height units
    bool FTerraces = false;
    int FTerraceCount = 0;
    int FProgress = 0;
    int FMapSize = 0;
};

// How long one step of the last BuildLandscape took.
struct tLandscapeStepTime {
    std::string Step;
    double Seconds = 0;
};

class tGLCustomRandomHDS : public tGLBaseRandomHDS {
public:
    tGLCustomRandomHDS();
    ~tGLCustomRandomHDS() override;

    void SetTerrainRenderer(TGLTerrainRenderer* value) override;
    void SetCyclic(bool value) override;

    // MapSize := n; resizes HeightMap to (n+1) x (n+1), every cell
    // EmptyHeight, and releases NormalMap; MaxPoolSize := 2 n n; a linked renderer gets the tile
    // size and textures per tile that suit n. n must lie in 2 .. 16384.
    void SetMapSize(int n);

    // Runs the whole pipeline: relief, shaping, normals and light, then marks
    // the cached tiles dirty so that they are prepared again.
    void BuildLandscape();
    // Fills HeightMap with the relief and sets MinHeight, MaxHeight, HeightRange.
    virtual void BuildHeightField() = 0;

    // Wraps (Cyclic) or clamps each coordinate into the map.
    void BoundCoordinates(int& x, int& y) const;
    float BoundedHeight(int x, int y) const;
    // Height at a fractional map position, planar on the two triangles of
    // each cell split along its diagonal from (i, j) to (i+1, j+1).
    float InterpolatedMapHeight(float x, float y) const;
    // BoundedHeight rescaled so that MinHeight .. MaxHeight maps to 0 .. 1000.
    float NormalisedHeight(int x, int y) const;
    // The linked renderer's Scale; fails with "No TerrainRenderer defined".
    TAffineVector TerrainScale() const;
    // The renderer's bounds handler: the one stored copy of the landscape.
    void GetTerrainBounds(float& l, float& t, float& r, float& b) const;
    void ClearHeightMap();

    // The relief shaping steps, each changing HeightMap in place.
    void ErodeByRain();
    void ErodeByLife();
    void ErodeBySea();
    // Needs TerraceCount >= 1 and MaxHeight above the sea level.
    void BuildTerraces();
    void BuildSea();
    void CopyCyclicEdges();

    // Normals and light (BuildNormalMap and the shadows need a renderer).
    void BuildNormalMap();
    void BuildLightMap();
    void FillLightMap();
    // Paints one 24-bit ground texture per terrain tile through OnDrawTexture,
    // lit by LightMap, blends the borders of neighbouring textures and
    // registers each as the library material TileMaterialName(a, b) of the
    // renderer's MaterialLibrary (not lit, texture clamped). A material of
    // that name left by an earlier build gets the new picture. Without a
    // library the textures are painted (the same random draws) but not kept.
    // Needs NormalMap and LightMap; the bitmaps are freed whatever happens.
    virtual void BuildTextures();
    // The handler OnDrawTexture starts with: water blue at or below the sea
    // level, land green, each brightened by up to 0.05 from the process-wide
    // generator (one draw).
    void DefaultDrawTexture(tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal,
                            TVector& colour);
    // Each channel of the two 0x00BBGGRR colours: their sum shifted right by one.
    static TColor AverageColor(TColor c1, TColor c2);
    // Tiles along each side of the landscape: MapSize div the renderer's
    // TileSize; 0 without a renderer.
    int TilesPerSide() const;
    // Name of the material of tile (a, b): the component name followed by a
    // and b ("RandomLandscape112" for tile (1, 2)). With ten or more tiles per
    // side the numbers are each preceded by an underscore
    // ("RandomLandscape1_1_12"), so that no two tiles share a name.
    std::string TileMaterialName(int a, int b, int tilesPerSide) const;

    // Fills a tile from HeightMap; tile positions repeat with period MapSize.
    void StartPreparingData(THeightData* heightData) override;

    // Lets the host handle its pending events; run between the cells of the
    // long steps and once before the renderer is updated.
    std::function<void(tGLCustomRandomHDS* sender)> OnProcessMessages;

    const std::string& TaskName() const { return FTaskName; }
    // The task named while the build hands its map to the terrain renderer, its last step.
    static constexpr const char* kUpdatingRendererTask = " Updating terrain renderer";
    // Every step the last BuildLandscape ran, in order, with its duration.
    const std::vector<tLandscapeStepTime>& StepTimes() const { return FStepTimes; }

    bool KeepNormals() const { return FKeepNormals; }
    void SetKeepNormals(bool value) { FKeepNormals = value; }
    // Threads for the steps whose cells do not depend on one another (the
    // normals, the light map and its shadows); 0, the default, uses every
    // core. The maps come out the same whatever the count, and the message
    // pump runs on the calling thread only.
    int ThreadCount() const { return FThreadCount; }
    void SetThreadCount(int value);

    // (MapSize+1) x (MapSize+1) heights in map units, [x][y].
    tMapOfSingle HeightMap;
    // (MapSize+1) x (MapSize+1) surface normals, made only when LandCover or a
    // caller of BuildNormalMap needs them; kept after a build only with KeepNormals.
    tMapOfVector NormalMap;
    // ((MapSize+1) x TextureScale) squared light intensities; only during a
    // build with LandCover, whose textures read it.
    tMapOfSingle LightMap;
    // The relief's range as the generator tracked it, in map units.
    float MinHeight = 0;
    float MaxHeight = 0;
    float HeightRange = 0;

protected:
    void ProcessMessages() {
        if (OnProcessMessages) OnProcessMessages(this);
    }
    void SetTask(const std::string& name, int progress);
    // Round(100 k / MapSize).
    void SetRowProgress(int k);

private:
    int BoundIndex(double v) const;
    void InstallBoundsHandler();
    void AllocateLightMap(float value);

    // Points here while this source lives; handlers given to the renderer hold it.
    std::shared_ptr<tGLCustomRandomHDS*> FSelf = std::make_shared<tGLCustomRandomHDS*>(this);
    std::string FTaskName;
    bool FKeepNormals = false;
    int FThreadCount = 0;
    std::vector<tLandscapeStepTime> FStepTimes;
};

class tGLFractalHDS : public tGLCustomRandomHDS {
public:
    // Depth 4 (MapSize 16), Sea on, Amplitude 50, Roughness 0.4.
    tGLFractalHDS();

    void BuildHeightField() override;

    // Subdivision levels: MapSize = 2 to the power Depth; 1 .. 14.
    int Depth() const { return FDepth; }
    void SetDepth(int value);
    // Height scale in height units; sets provisional MinHeight, MaxHeight and
    // HeightRange until the next build.
    int Amplitude() const { return FAmplitude; }
    void SetAmplitude(int value);
    // Factor applied to the offset amplitude at every level.
    float Roughness() const { return FRoughness; }
    void SetRoughness(float value) { FRoughness = value; }

private:
    int FDepth = 0;
    int FAmplitude = 0;
    float FRoughness = 0;
};
