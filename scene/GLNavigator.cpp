#include "scene/GLNavigator.h"

#include <algorithm>
#include <cmath>

#include "base/Exceptions.h"
#include "scene/GLSceneObject.h"

void TGLNavigator::SetVirtualUp(const TVector& up) {
    const TAffineVector v = AffineVectorMake(up);
    if (!(VectorLength(v) > 0)) throw Exception("VirtualUp must be a non-zero vector");
    virtualUp_ = VectorMake(VectorNormalize(v), 0);
}

TAffineVector TGLNavigator::UpAxis() const {
    return useVirtualUp_ ? AffineVectorMake(virtualUp_) : AffineVectorMake(movingObject_->Up());
}

TAffineVector TGLNavigator::RightVector() const {
    if (!movingObject_) return {};
    const TAffineVector right = VectorCrossProduct(AffineVectorMake(movingObject_->Direction()), UpAxis());
    // Looking straight along the up axis: the object's own right axis.
    if (VectorLength(right) < 1e-6f) return -movingObject_->AxisX();
    return VectorNormalize(right);
}

void TGLNavigator::Advance(float distance) {
    if (!movingObject_) return;
    const TAffineVector forward =
        useVirtualUp_ ? VectorCrossProduct(UpAxis(), RightVector()) : AffineVectorMake(movingObject_->Direction());
    movingObject_->SetPosition(PointMake(AffineVectorMake(movingObject_->Position()) + forward * distance));
}

void TGLNavigator::Strafe(float distance) {
    if (!movingObject_) return;
    movingObject_->SetPosition(PointMake(AffineVectorMake(movingObject_->Position()) + RightVector() * distance));
}

namespace {

// Rotates the object's Direction and Up by angle radians about axis
// (counter-clockwise when the axis points at the viewer).
void RotateObject(TGLBaseSceneObject& object, const TAffineVector& axis, float angle) {
    const TMatrix rotation = CreateRotationMatrix(axis, angle);
    object.SetDirection(VectorTransform(object.Direction(), rotation));
    object.SetUp(VectorTransform(object.Up(), rotation));
}

}  // namespace

void TGLNavigator::Turn(float degrees) {
    if (!movingObject_) return;
    // Seen from above, a counter-clockwise rotation turns towards the left.
    RotateObject(*movingObject_, UpAxis(), -DegToRad(degrees));
}

void TGLNavigator::Pitch(float degrees) {
    if (!movingObject_) return;
    if (angleLock_) {
        const float sine = VectorDotProduct(AffineVectorMake(movingObject_->Direction()), UpAxis());
        const float current = RadToDeg(std::asin(std::clamp(sine, -1.0f, 1.0f)));
        degrees = std::clamp(current + degrees, minAngle_, maxAngle_) - current;
    }
    // The object's right axis (Direction x Up); turning about it lifts Direction towards Up.
    RotateObject(*movingObject_, -movingObject_->AxisX(), DegToRad(degrees));
}
