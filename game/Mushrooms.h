#pragma once
// The copies of the mushroom model scattered over the ground.

class TGLBaseSceneObject;
class tRandomStream;
class TGLFreeForm;
class TGLTerrainRenderer;

inline constexpr const char* kMushroomFile = "mushroom.3ds";
inline constexpr int kMushroomCopies = 15;
inline constexpr float kMushroomLift = 1.1f;  // height of a copy above the ground

// Adds count proxies of model under parent, each at a random spot of
// x and z in [-100, 99] from around (world x and z; the origin by default), lift above the terrain's ground there, 1 to
// 2 times the model's size and turned by a random whole number of degrees. The draws come from random in a fixed order,
// so that every run that built the same landscape from the same stream places the same copies.
void ScatterMushrooms(TGLBaseSceneObject& parent, TGLFreeForm& model, const TGLTerrainRenderer& terrain,
                      tRandomStream& random, int count = kMushroomCopies, float lift = kMushroomLift, float aroundX = 0,
                      float aroundZ = 0);
