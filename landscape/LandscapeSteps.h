#pragma once
// The steps of a landscape build, each a free function over flat maps, in the
// order BuildLandscape (LandscapeBuild.h) runs them. Heights are in map units
// (kMapUnitsPerHeightUnit to one height unit), and so are the sea level and
// transparency handed to the steps. Each step lives in a file of its own:
//
//   relief          GenerateFractalHeights     FractalGenerator.cpp
//   rain            ErodeByRain                RainErosion.cpp (walk: RainWalk, RainMap)
//   life            ErodeByLife                LifeErosion.cpp
//   sea shore       ErodeBySea                 ShoreErosion.cpp
//   terraces        BuildTerraces              Terraces.cpp
//   sea             BuildSea                   Sea.cpp
//   edge copy       CopyCyclicEdges            CyclicEdges.cpp
//   normals         BuildNormalMap             NormalMap.cpp
//   light           DiffuseLight, SpreadCellLight, FillLightMap   LightMap.cpp
//   shadows         CastShadows                Shadows.cpp
//   smoothing       SmoothLightMap             LightSmoothing.cpp
//   land cover      PaintLandCover             LandCover.cpp (LandCover.h)
//
// The steps that walk the maps cell by cell run progress.Pump() once per
// cell and may stop there (tBuildCancelled); threads is the number of
// threads a step may share its rows among (0: every core), which changes no
// result.

#include "base/VectorGeometry.h"
#include "landscape/BuildProgress.h"
#include "landscape/FractalGenerator.h"
#include "landscape/LandscapeMaps.h"

// The relief's range as the generator tracked it, in map units.
struct tReliefRange {
    float MinHeight = 0;
    float MaxHeight = 0;
    float HeightRange = 0;
};

// One drop of rain per cell, each running downhill from its cell, lowering
// every cell it leaves by 0.001 erosionRate HeightRange and filling the pit
// where it ends by up to 0.001 depositRate HeightRange a step. The drops run
// one after the other; their walks wrap around the map's edges whether or not
// it is cyclic. Does nothing for a relief without a positive range.
void ErodeByRain(tMapOfSingle& heights, bool cyclic, const tReliefRange& relief, float seaLevel, float erosionRate,
                 float depositRate, tBuildProgress& progress);

// One weighted smoothing pass in place (the neighbour table's weights, the
// cell's own weight centreWeight): cells already smoothed feed those after.
void ErodeByLife(tMapOfSingle& heights, bool cyclic, float centreWeight, tBuildProgress& progress);

// Flattens the heights within band (height units) of the sea level towards
// it: each keeps 0.3 of its distance.
void ErodeBySea(tMapOfSingle& heights, float seaLevel, float band, tBuildProgress& progress);

// Rounds every height to a whole number of steps of (maxHeight - seaLevel) /
// terraceCount. Throws Exception unless terraceCount >= 1 and maxHeight lies
// above the sea level.
void BuildTerraces(tMapOfSingle& heights, float maxHeight, float seaLevel, int terraceCount);

// Deep water (more than transparency below the sea level) becomes a flat
// floor one map unit under the sea level; shallower water keeps its relief,
// compressed into that unit.
void BuildSea(tMapOfSingle& heights, float seaLevel, float transparency);

// The last row and column repeat the first, so that opposite tiles match.
void CopyCyclicEdges(tMapOfSingle& heights);

// Surface normals in map axes (x along the first map index, y up, z along the
// second): the mean of the four normalised cross products of the edges to the
// four neighbours, scale being the renderer's scale of the map.
tMapOfVector BuildNormalMap(const tMapOfSingle& heights, bool cyclic, const TAffineVector& scale, int threads,
                            tBuildProgress& progress);

// True when lightDirection can be normalised in single precision: its length
// neither underflows to 0 nor overflows (as for 1e-23 or 1e20 along an axis).
bool CanNormaliseLightDirection(const TVector& lightDirection);

// The diffuse light of every cell, |normal . L| with L the light direction
// normalised and turned towards the light (faces turned away are lit alike).
tMapOfSingle DiffuseLight(const tMapOfVector& normals, const TVector& lightDirection, int threads,
                          tBuildProgress& progress);
// The light map: each cell's light over its block of textureScale x
// textureScale texels, held as layout says. Throws Exception for a
// textureScale below 1 or a map of more than 32768 texels a side.
tMapOfSingle SpreadCellLight(const tMapOfSingle& cellLight, int textureScale, int threads,
                             tLightMapLayout layout = tLightMapLayout::ByColumns);
// A light map of light 1 everywhere, for a map of side (mapSize + 1) textureScale.
tMapOfSingle FillLightMap(int mapSize, int textureScale);

// Sets to 0 the texel block of every lit cell from which a ray towards the
// light meets the ground (rays step from k = 2 to Round(1.4 MapSize) along L
// in map axes and read the height at the nearest grid point).
void CastShadows(tMapOfSingle& lightMap, const tMapOfSingle& heights, bool cyclic, const TVector& lightDirection,
                 const TAffineVector& scale, int textureScale, int threads, tBuildProgress& progress);

// textureScale - 1 passes of the neighbour table's weighted mean over the
// inner texels, in place; the border texels stay. The same values whichever
// layout the light map is held in.
void SmoothLightMap(tMapOfSingle& lightMap, int textureScale, int threads, tBuildProgress& progress,
                    tLightMapLayout layout = tLightMapLayout::ByColumns);
