#include "game/GroundFollowing.h"

#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

#include <algorithm>

namespace {

constexpr double kAnchorLift = 1.0;              // above the ground
constexpr double kCameraClearanceOverAnchor = 1.0;
constexpr double kCameraClearanceOverGround = 2.0;

}  // namespace

double GroundHeightUnder(const TGLBaseSceneObject& anchor, const TGLTerrainRenderer& terrain,
                         const TGLBaseSceneObject& terrainParent) {
    const TVector p = anchor.Position();
    const float h = terrain.HeightAt(VectorMake(p.x, p.y, p.z, 0));
    return static_cast<double>(h) * terrainParent.Scale().y;
}

void FollowGround(TGLBaseSceneObject& anchor, TGLCamera& thirdPersonCamera, const TGLTerrainRenderer& terrain,
                  const TGLBaseSceneObject& terrainParent) {
    const TVector p = anchor.Position();
    const auto y = static_cast<float>(GroundHeightUnder(anchor, terrain, terrainParent) + kAnchorLift);
    anchor.SetPosition(p.x, y, p.z);

    TVector camera = thirdPersonCamera.WorldPosition();
    const float hc = terrain.HeightAt(camera);
    camera.y = static_cast<float>(std::max(y + kCameraClearanceOverAnchor, hc + kCameraClearanceOverGround));
    thirdPersonCamera.SetWorldPosition(camera);
}
