#include "game/GroundFollowing.h"

#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

#include <algorithm>

namespace {

// Heights in the frame the anchor stands in (the terrain's parent's, dcTerrain's).
constexpr double kCameraClearanceOverAnchor = 1.0;
constexpr double kCameraClearanceOverGround = 2.0;

// The frame an object's position is given in: its parent's.
TVector ToParentFrame(const TGLBaseSceneObject& object, const TVector& world) {
    const TGLBaseSceneObject* parent = object.Parent();
    return parent ? parent->WorldToLocal(world) : world;
}

TVector FromParentFrame(const TGLBaseSceneObject& object, const TVector& local) {
    const TGLBaseSceneObject* parent = object.Parent();
    return parent ? parent->LocalToWorld(local) : local;
}

// The point of the ground under a world point, in the frame an object's
// position is given in. The terrain gives the ground's height in its parent's
// frame, under the point as that frame sees it.
TVector GroundUnder(const TVector& world, const TGLTerrainRenderer& terrain, const TGLBaseSceneObject& terrainParent,
                    const TGLBaseSceneObject& object) {
    TVector ground = terrainParent.WorldToLocal(world);
    ground.y = terrain.HeightAt(world);
    return ToParentFrame(object, terrainParent.LocalToWorld(ground));
}

}  // namespace

double GroundHeightUnder(const TGLBaseSceneObject& anchor, const TGLTerrainRenderer& terrain,
                         const TGLBaseSceneObject& terrainParent) {
    return GroundUnder(anchor.WorldPosition(), terrain, terrainParent, anchor).y;
}

void FollowGround(TGLBaseSceneObject& anchor, TGLCamera& thirdPersonCamera, const TGLTerrainRenderer& terrain,
                  const TGLBaseSceneObject& terrainParent) {
    const TVector p = anchor.Position();
    const auto y = static_cast<float>(GroundHeightUnder(anchor, terrain, terrainParent) + kAnchorLift);
    anchor.SetPosition(p.x, y, p.z);

    // The camera's heights are compared in the anchor's frame too.
    const TVector world = thirdPersonCamera.WorldPosition();
    const float ground = GroundUnder(world, terrain, terrainParent, anchor).y;
    TVector camera = ToParentFrame(anchor, world);
    camera.y = static_cast<float>(std::max(y + kCameraClearanceOverAnchor, ground + kCameraClearanceOverGround));
    thirdPersonCamera.SetWorldPosition(FromParentFrame(anchor, camera));
}
