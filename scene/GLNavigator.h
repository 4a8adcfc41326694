#pragma once
// Moves and turns a scene object in its parent's coordinates.
//
// right = normalised (Direction x up), where up is VirtualUp when UseVirtualUp
// is set and the object's Up otherwise.
//   Advance(d): with UseVirtualUp Position += d x (VirtualUp x right), a move
//               that stays horizontal when the object is tilted; otherwise
//               Position += d x Direction.
//   Strafe(d):  Position += d x right (positive: to the object's right).
//   Turn(deg):  rotates Direction and Up about up; positive turns Direction
//               towards right (clockwise seen from above).
//   Pitch(deg): rotates Direction and Up about the object's right axis;
//               positive tilts Direction towards Up. With AngleLock the angle
//               between Direction and the horizontal plane stays within
//               MinAngle .. MaxAngle.

#include "base/VectorGeometry.h"

class TGLBaseSceneObject;

class TGLNavigator {
public:
    TGLBaseSceneObject* MovingObject() const { return movingObject_; }
    void SetMovingObject(TGLBaseSceneObject* object) { movingObject_ = object; }
    bool UseVirtualUp() const { return useVirtualUp_; }
    void SetUseVirtualUp(bool use) { useVirtualUp_ = use; }
    // A zero vector raises an Exception; others are normalised (w = 0).
    const TVector& VirtualUp() const { return virtualUp_; }
    void SetVirtualUp(const TVector& up);
    bool AutoUpdateObject() const { return autoUpdateObject_; }
    void SetAutoUpdateObject(bool update) { autoUpdateObject_ = update; }
    bool AngleLock() const { return angleLock_; }
    void SetAngleLock(bool lock) { angleLock_ = lock; }
    float MinAngle() const { return minAngle_; }
    void SetMinAngle(float degrees) { minAngle_ = degrees; }
    float MaxAngle() const { return maxAngle_; }
    void SetMaxAngle(float degrees) { maxAngle_ = degrees; }

    // Without a MovingObject these do nothing.
    void Advance(float distance);
    void Strafe(float distance);
    void Turn(float degrees);
    void Pitch(float degrees);

    // The object's right axis as the operations use it.
    TAffineVector RightVector() const;

private:
    // VirtualUp or the object's Up; both are kept at unit length.
    TAffineVector UpAxis() const;

    TGLBaseSceneObject* movingObject_ = nullptr;
    bool useVirtualUp_ = false;
    TVector virtualUp_ = VectorMake(0, 1, 0);
    bool autoUpdateObject_ = false;
    bool angleLock_ = false;
    float minAngle_ = -90;
    float maxAngle_ = 90;
};
