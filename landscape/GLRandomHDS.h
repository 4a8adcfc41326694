#pragma once
// The random landscape: a square, optionally seamlessly tiling height map made
// in memory by a fixed pipeline of steps (relief, erosion, sea, normals, light
// map) and served to a terrain renderer as height tiles.
//
//   tGLBaseRandomHDS    every setting of a random landscape (one LandscapeSettings)
//   tGLCustomRandomHDS  the maps, the build pipeline, the tile filling
//   tGLFractalHDS       the relief made by the seeded diamond-square generator
//
// Heights are held in map units (kMapUnitsPerHeightUnit to one height unit);
// SeaLevel, SeaTransparency and SeaErosionBand are given and kept in height units.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/VectorGeometry.h"
#include "landscape/LandscapeMaps.h"
#include "landscape/LandscapeSettings.h"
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
    TGLTerrainRenderer* TerrainRenderer() const { return terrainRenderer_; }
    virtual void SetTerrainRenderer(TGLTerrainRenderer* value) = 0;
    // The landscape tiles seamlessly: coordinates wrap instead of clamping,
    // and a linked renderer is left unbounded.
    bool Cyclic() const { return settings_.Cyclic; }
    virtual void SetCyclic(bool value) = 0;

    // Every setting at once; the accessors below read and write single ones.
    const LandscapeSettings& Settings() const { return settings_; }

    // Material of every tile while LandCover is off.
    const std::string& MaterialName() const { return settings_.MaterialName; }
    void SetMaterialName(const std::string& value) { settings_.MaterialName = value; }
    // Light-map texels per map cell along each axis; the tiles' texture
    // coordinate scale while LandCover is off.
    int TextureScale() const { return settings_.TextureScale; }
    void SetTextureScale(int value) { settings_.TextureScale = value; }
    // Normals, light map and one ground texture and material per tile.
    bool LandCover() const { return settings_.LandCover; }
    void SetLandCover(bool value) { settings_.LandCover = value; }
    bool Lighting() const { return settings_.Lighting; }
    void SetLighting(bool value) { settings_.Lighting = value; }
    bool LightSmoothing() const { return settings_.LightSmoothing; }
    void SetLightSmoothing(bool value) { settings_.LightSmoothing = value; }
    bool Shadows() const { return settings_.Shadows; }
    void SetShadows(bool value) { settings_.Shadows = value; }
    bool Sea() const { return settings_.Sea; }
    void SetSea(bool value) { settings_.Sea = value; }
    // Height units.
    float SeaLevel() const { return settings_.SeaLevel; }
    void SetSeaLevel(float value) { settings_.SeaLevel = value; }
    // Depth below the sea level, in height units, over which the sea floor
    // keeps a compressed relief.
    float SeaTransparency() const { return settings_.SeaTransparency; }
    void SetSeaTransparency(float value) { settings_.SeaTransparency = value; }
    float AmbientLight() const { return settings_.AmbientLight; }
    void SetAmbientLight(float value) { settings_.AmbientLight = value; }
    int32_t Seed() const { return settings_.Seed; }
    void SetSeed(int32_t value) { settings_.Seed = value; }
    // Heights already in the height map are fixed points of the generator.
    bool PrimerLandscape() const { return settings_.PrimerLandscape; }
    void SetPrimerLandscape(bool value) { settings_.PrimerLandscape = value; }
    // Stored as given, not normalised.
    const TVector& LightDirection() const { return settings_.LightDirection; }
    void SetLightDirection(const TVector& value) { settings_.LightDirection = value; }

    const TVector& LightColor() const { return settings_.LightColor; }
    void SetLightColor(const TVector& value) { settings_.LightColor = value; }
    bool ErosionByRain() const { return settings_.ErosionByRain; }
    void SetErosionByRain(bool value) { settings_.ErosionByRain = value; }
    float RainErosionRate() const { return settings_.RainErosionRate; }
    void SetRainErosionRate(float value) { settings_.RainErosionRate = value; }
    float RainDepositRate() const { return settings_.RainDepositRate; }
    void SetRainDepositRate(float value) { settings_.RainDepositRate = value; }
    bool ErosionByLife() const { return settings_.ErosionByLife; }
    void SetErosionByLife(bool value) { settings_.ErosionByLife = value; }
    float LifeCentreWeight() const { return settings_.LifeCentreWeight; }
    void SetLifeCentreWeight(float value) { settings_.LifeCentreWeight = value; }
    bool ErosionBySea() const { return settings_.ErosionBySea; }
    void SetErosionBySea(bool value) { settings_.ErosionBySea = value; }
    // Height units.
    float SeaErosionBand() const { return settings_.SeaErosionBand; }
    void SetSeaErosionBand(float value) { settings_.SeaErosionBand = value; }
    bool Terraces() const { return settings_.Terraces; }
    void SetTerraces(bool value) { settings_.Terraces = value; }
    int TerraceCount() const { return settings_.TerraceCount; }
    void SetTerraceCount(int value) { settings_.TerraceCount = value; }
    // Colour of the ground texture texel (x, y), of interpolated height z in
    // map units and the cell's normal: the handler sets colour (red, green,
    // blue, alpha in 0 .. 1).
    std::function<void(tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal, TVector& colour)>
        OnDrawTexture;

    // Percentage of the running build step.
    int Progress() const { return progress_; }
    // Side of the square maps minus one.
    int MapSize() const { return mapSize_; }

protected:
    // The sea's heights in map units, as the steps compare them with the map's.
    float SeaLevelInMapUnits() const { return settings_.SeaLevel * kMapUnitsPerHeightUnit; }
    float SeaTransparencyInMapUnits() const { return settings_.SeaTransparency * kMapUnitsPerHeightUnit; }

    TGLTerrainRenderer* terrainRenderer_ = nullptr;
    LandscapeSettings settings_;
    int progress_ = 0;
    int mapSize_ = 0;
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
    void DefaultDrawTexture(tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal, TVector& colour);
    // What OnDrawTexture holds from the start: DefaultDrawTexture. While it
    // holds it, the ground textures are painted on every core, each texel
    // with the number the generator would have drawn for it in turn.
    struct tDefaultTextureDrawer {
        tGLCustomRandomHDS* landscape;
        void operator()(tGLBaseRandomHDS* sender, int x, int y, double z, const TVector& normal,
                        TVector& colour) const {
            landscape->DefaultDrawTexture(sender, x, y, z, normal, colour);
        }
    };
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

    // Called by BuildTextures with each tile's texture (a, b) as soon as it is
    // final, row of tiles after row of tiles (b). The tiles of one row are
    // handed over on the build's threads (ThreadCount), several at once and
    // in no fixed order, so the handler must be safe to call that way; all
    // of row b are handed over before any of row b + 1. A texture is
    // released after the call unless the renderer's library keeps it: a host
    // that only writes the textures out never holds more than two rows of
    // them. A build that fails may have handed over some.
    std::function<void(tGLCustomRandomHDS* sender, int a, int b, const TBitmap24& texture)> OnTextureFinished;

    // Fills a tile from HeightMap; tile positions repeat with period MapSize.
    void StartPreparingData(THeightData* heightData) override;

    // Lets the host handle its pending events; run between the cells of the
    // long steps and once before the renderer is updated.
    std::function<void(tGLCustomRandomHDS* sender)> OnProcessMessages;

    const std::string& TaskName() const { return taskName_; }
    // Changes whenever a task starts: a host called for nearly every cell
    // can tell a new task by it without comparing names.
    unsigned TaskSerial() const { return taskSerial_; }
    // The task named while the build hands its map to the terrain renderer, its last step.
    static constexpr const char* kUpdatingRendererTask = " Updating terrain renderer";
    // Every step the last BuildLandscape ran, in order, with its duration.
    const std::vector<tLandscapeStepTime>& StepTimes() const { return stepTimes_; }

    bool KeepNormals() const { return settings_.KeepNormals; }
    void SetKeepNormals(bool value) { settings_.KeepNormals = value; }
    // Threads for the steps that can share their cells out (the normals, the
    // light map with its shadows and smoothing, and the ground textures while
    // OnDrawTexture is the default handler); 0, the default, uses every core.
    // The maps, the textures and the generator's state come out the same
    // whatever the count, and the message pump runs on the calling thread
    // only, as often as on one thread.
    int ThreadCount() const { return threadCount_; }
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
    // BuildLightMap; with releaseNormals the normal map is released as soon
    // as the light of every cell is known, before the light map is made.
    void ComputeLightMap(bool releaseNormals);
    int BoundIndex(double v) const;
    void InstallBoundsHandler();
    void AllocateLightMap(float value);

    // Points here while this source lives; handlers given to the renderer hold it.
    std::shared_ptr<tGLCustomRandomHDS*> self_ = std::make_shared<tGLCustomRandomHDS*>(this);
    std::string taskName_;
    unsigned taskSerial_ = 0;
    // The build released the normal map early: the textures do not read it.
    bool normalsReleased_ = false;
    int threadCount_ = 0;
    std::vector<tLandscapeStepTime> stepTimes_;
};

class tGLFractalHDS : public tGLCustomRandomHDS {
public:
    // Depth 4 (MapSize 16), Sea on, Amplitude 50, Roughness 0.4.
    tGLFractalHDS();

    void BuildHeightField() override;

    // Subdivision levels: MapSize = 2 to the power Depth; 1 .. 14.
    int Depth() const { return settings_.Depth; }
    void SetDepth(int value);
    // Height scale in height units; sets provisional MinHeight, MaxHeight and
    // HeightRange until the next build.
    int Amplitude() const { return settings_.Amplitude; }
    void SetAmplitude(int value);
    // Factor applied to the offset amplitude at every level.
    float Roughness() const { return settings_.Roughness; }
    void SetRoughness(float value) { settings_.Roughness = value; }

    // Sets every setting: Depth, Amplitude and Cyclic through their setters
    // (Depth first, so that a depth out of range changes nothing), the rest as
    // plain stores. Link the renderer first, so that Depth sizes its tiles.
    void SetSettings(const LandscapeSettings& value);
};

// Links landscape to renderer and sets every setting, in the order the
// program sets its own (renderer first, so that Depth sizes its tiles).
void ApplyLandscapeSettings(const LandscapeSettings& settings, tGLFractalHDS& landscape, TGLTerrainRenderer& renderer);
