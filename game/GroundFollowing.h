#pragma once
// Keeps the character's anchor on the ground and the third-person camera above it.

class TGLBaseSceneObject;

// How far the anchor stands above the ground, in its parent's frame.
inline constexpr double kAnchorLift = 1.0;

class TGLCamera;
class TGLTerrainRenderer;

// The height of the ground under the anchor, in the frame the anchor's
// position is given in. terrainParent is the terrain's parent (dcTerrain), in
// whose frame the terrain measures its heights; the two frames are converted
// with the objects' own matrices, so the anchor need not stand in that frame
// and it may be moved, turned and scaled.
double GroundHeightUnder(const TGLBaseSceneObject& anchor, const TGLTerrainRenderer& terrain,
                         const TGLBaseSceneObject& terrainParent);

// The anchor stands 1 above the ground under it; the third-person camera keeps
// 1 above the anchor and 2 above the ground under itself (its horizontal place
// follows the anchor). Heights and clearances are in the anchor's parent frame.
void FollowGround(TGLBaseSceneObject& anchor, TGLCamera& thirdPersonCamera, const TGLTerrainRenderer& terrain,
                  const TGLBaseSceneObject& terrainParent);
