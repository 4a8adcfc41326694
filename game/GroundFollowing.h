#pragma once
// Keeps the character's anchor on the ground and the third-person camera above it.

class TGLBaseSceneObject;
class TGLCamera;
class TGLTerrainRenderer;

// The height of the ground under the anchor, in the frame the anchor stands
// in (that of terrainParent, the terrain's parent: dcTerrain).
double GroundHeightUnder(const TGLBaseSceneObject& anchor, const TGLTerrainRenderer& terrain,
                         const TGLBaseSceneObject& terrainParent);

// The anchor stands 1 above the ground under it; the third-person camera keeps
// 1 above the anchor and 2 above the ground under itself (its horizontal place
// follows the anchor).
void FollowGround(TGLBaseSceneObject& anchor, TGLCamera& thirdPersonCamera, const TGLTerrainRenderer& terrain,
                  const TGLBaseSceneObject& terrainParent);
