/*
 * Keeps a tree of objects, each placed in its parent by position, direction, up and scale, and
 * draws it with OpenGL. Rendering goes down the tree: each visible object multiplies its local
 * matrix onto the model-view matrix, draws its content and then its children, and pops the matrix.
 * Changes go the other way: a setter marks its object, then climbs to the root to find the world
 * whose handler is told. Cameras and lights work out world coordinates from the same parent chain,
 * and a proxy draws another object's content in its own place.
 */
#include "scene/GLSceneObject.h"

#include <GL/gl.h>

#include <cmath>

#include "base/Exceptions.h"
#include "scene/GLWorld.h"

namespace {

TVector CheckedUnitVector(const TVector& v, const char* what) {
    const float length = VectorLength(v);
    // Written as a negation so that a NaN length is refused too; infinite components fail the
    // second test.
    if (!(length > 0) || !std::isfinite(length)) throw Exception(std::string(what) + " must be a non-zero vector");
    return VectorMake(AffineVectorMake(v) * (1.0f / length), 0);
}

// Some unit vector perpendicular to the unit vector v.
TAffineVector AnyPerpendicular(const TAffineVector& v) {
    // Picks an axis well away from v, as the cross product shrinks to nothing for parallel
    // vectors. With |v.x| below 0.9 the product with the x axis is longer than 0.43; otherwise
    // |v.y| is at most 0.44 and the y axis serves.
    const TAffineVector axis = std::fabs(v.x) < 0.9f ? AffineVectorMake(1, 0, 0) : AffineVectorMake(0, 1, 0);
    return VectorNormalize(VectorCrossProduct(axis, v));
}

void GLMultMatrix(const TMatrix& m) { glMultMatrixf(m.data()); }

// Pushes the model-view matrix and pops it when the scope ends, also when drawing throws.
class GLMatrixScope {
public:
    GLMatrixScope() { glPushMatrix(); }
    ~GLMatrixScope() { glPopMatrix(); }
    GLMatrixScope(const GLMatrixScope&) = delete;
    GLMatrixScope& operator=(const GLMatrixScope&) = delete;
};

// A direction given in the object's parent's coordinates, in world coordinates (w = 0).
TVector ParentDirectionToWorld(const TGLBaseSceneObject& object, const TAffineVector& direction) {
    const TVector d = VectorMake(direction, 0);
    // With w = 0 the parents' positions drop out, but their scale remains, so the result need not
    // have unit length.
    return object.Parent() ? object.Parent()->LocalToAbsolute(d) : d;
}

}  // namespace

// ---- TGLBaseSceneObject ----

TGLBaseSceneObject::TGLBaseSceneObject() = default;
TGLBaseSceneObject::~TGLBaseSceneObject() = default;

// Only the root's world_ counts; the result is null for a tree that is in no world.
TGLWorld* TGLBaseSceneObject::World() const {
    const TGLBaseSceneObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->world_;
}

TGLBaseSceneObject& TGLBaseSceneObject::Children(int index) const {
    if (index < 0 || index >= Count()) throw Exception("Child index out of bounds (" + std::to_string(index) + ")");
    return *children_[static_cast<std::size_t>(index)];
}

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

void TGLBaseSceneObject::AdoptChild(std::unique_ptr<TGLBaseSceneObject> child) {
    if (!child) throw Exception("Cannot add a null object as a child");
    // A root held by a world has no parent but does have world_ set, so both are tested.
    if (child->parent_ || child->world_) throw Exception("Cannot add an object that already has a parent");
    child->parent_ = this;
    children_.push_back(std::move(child));
    StructureChanged();
}

std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::ExtractChild(TGLBaseSceneObject* child) {
    const int index = IndexOfChild(child);
    if (index < 0) return nullptr;
    // Moved out before the erase, which then removes an empty pointer and not the object. The
    // caller becomes the owner; dropping the result destroys the object.
    std::unique_ptr<TGLBaseSceneObject> extracted = std::move(children_[static_cast<std::size_t>(index)]);
    children_.erase(children_.begin() + index);
    extracted->parent_ = nullptr;
    StructureChanged();
    return extracted;
}

void TGLBaseSceneObject::SetPosition(const TVector& position) {
    position_ = PointMake(AffineVectorMake(position));
    MarkTransformChanged();
}

void TGLBaseSceneObject::SetDirection(const TVector& direction) {
    // Direction and Up are stored as given, without being made perpendicular to each other; AxisX
    // and AxisY take care of that.
    direction_ = CheckedUnitVector(direction, "Direction");
    MarkTransformChanged();
}

void TGLBaseSceneObject::SetUp(const TVector& up) {
    up_ = CheckedUnitVector(up, "Up");
    MarkTransformChanged();
}

void TGLBaseSceneObject::SetScale(const TVector& scale) {
    scale_ = scale;
    MarkTransformChanged();
}

void TGLBaseSceneObject::SetRollAngle(float degrees) {
    // Turns Up only by the difference: going from 30 to 45 degrees rotates it 15 degrees about
    // Direction. Normalising afterwards keeps rounding errors from adding up over many small
    // steps.
    const float delta = degrees - rollAngle_;
    rollAngle_ = degrees;
    if (delta != 0) {
        up_ = VectorMake(
            VectorNormalize(RotateVector(AffineVectorMake(up_), AffineVectorMake(direction_), DegToRad(delta))));
        MarkTransformChanged();
    }
}

void TGLBaseSceneObject::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    StructureChanged();
}

TAffineVector TGLBaseSceneObject::AxisZ() const { return AffineVectorMake(direction_); }

TAffineVector TGLBaseSceneObject::AxisX() const {
    const TAffineVector z = AxisZ();
    // Up x Direction: with Up (0, 1, 0) and Direction (0, 0, 1) this is (1, 0, 0). Its length is
    // the sine of the angle between them, so it needs normalising when they are not perpendicular.
    const TAffineVector x = VectorCrossProduct(AffineVectorMake(up_), z);
    // Up along Direction leaves the roll undefined: any perpendicular axis will do.
    if (VectorLength(x) < 1e-6f) return AnyPerpendicular(z);
    return VectorNormalize(x);
}

// Up with its part along Direction removed: Direction (0, 0, 1) and an Up halfway between y and z
// still give (0, 1, 0).
TAffineVector TGLBaseSceneObject::AxisY() const { return VectorCrossProduct(AxisZ(), AxisX()); }

// The rows are the scaled axes and the position, for row vectors multiplied from the left. With
// the default axes, scale 2 and position (5, 0, 0), the point (1, 0, 0) goes to (7, 0, 0). OpenGL
// reads the same sixteen floats as its column matrix.
TMatrix TGLBaseSceneObject::LocalMatrix() const {
    const TAffineVector x = AxisX(), z = AxisZ();
    const TAffineVector y = VectorCrossProduct(z, x);  // AxisY, without working out x again
    TMatrix m;
    m[0] = VectorMake(x * scale_.x, 0);
    m[1] = VectorMake(y * scale_.y, 0);
    m[2] = VectorMake(z * scale_.z, 0);
    m[3] = position_;
    return m;
}

TMatrix TGLBaseSceneObject::LocalToWorldMatrix() const {
    TMatrix m = LocalMatrix();
    // The nearest parent comes first: with row vectors the leftmost matrix acts first, so a point
    // passes from local to parent to grandparent.
    for (const TGLBaseSceneObject* p = parent_; p; p = p->parent_) m = MatrixMultiply(m, p->LocalMatrix());
    return m;
}

// Worked out anew on each call, from the whole parent chain; a scale with a zero component has no
// inverse.
TMatrix TGLBaseSceneObject::WorldToLocalMatrix() const { return MatrixInvert(LocalToWorldMatrix()); }

// position_ is in the parent's coordinates, hence the parent's matrix and not this object's own.
TVector TGLBaseSceneObject::WorldPosition() const { return parent_ ? parent_->LocalToWorld(position_) : position_; }

void TGLBaseSceneObject::SetWorldPosition(const TVector& worldPoint) {
    SetPosition(parent_ ? parent_->WorldToLocal(worldPoint) : PointMake(AffineVectorMake(worldPoint)));
}

TVector TGLBaseSceneObject::LocalToWorld(const TVector& localPoint) const {
    // As a point (w = 1) it is moved by the positions in the chain, unlike the vector in
    // LocalToAbsolute.
    return VectorTransform(PointMake(AffineVectorMake(localPoint)), LocalToWorldMatrix());
}

TVector TGLBaseSceneObject::WorldToLocal(const TVector& worldPoint) const {
    return VectorTransform(PointMake(AffineVectorMake(worldPoint)), WorldToLocalMatrix());
}

TVector TGLBaseSceneObject::LocalToAbsolute(const TVector& localVector) const {
    return VectorTransform(VectorMake(AffineVectorMake(localVector), 0), LocalToWorldMatrix());
}

void TGLBaseSceneObject::MarkTransformChanged() {
    // The flag is set before the handler runs, so the handler can see what changed. Flags stay
    // until Render has drawn the object.
    changes_ |= ocTransformation;
    NotifyChange();
}

void TGLBaseSceneObject::StructureChanged() {
    changes_ |= ocStructure;
    NotifyChange();
}

void TGLBaseSceneObject::NotifyChange() {
    TGLWorld* world = World();
    if (world && world->OnChange) world->OnChange(*this);
}

void TGLBaseSceneObject::DoProgress(double deltaTime, double newTime) {
    // Index-based, so that a handler removing children does not invalidate the walk.
    for (int i = Count() - 1; i >= 0; --i) {
        // Count() is asked again because a handler may have left fewer children than i.
        if (i < Count()) children_[static_cast<std::size_t>(i)]->DoProgress(deltaTime, newTime);
    }
    if (OnProgress) OnProgress(*this, deltaTime, newTime);
}

void TGLBaseSceneObject::Render(TRenderContextInfo& rci) {
    // Hides the whole subtree, and leaves changes_ as it is.
    if (!visible_) return;
    const GLMatrixScope matrixScope;
    GLMultMatrix(LocalMatrix());
    RenderContent(rci);
    changes_ = 0;
}

void TGLBaseSceneObject::RenderContent(TRenderContextInfo& rci) {
    Draw(rci);
    RenderChildren(rci);
}

void TGLBaseSceneObject::RenderChildren(TRenderContextInfo& rci) {
    for (const auto& child : children_) child->Render(rci);
}

void TGLBaseSceneObject::Draw(TRenderContextInfo&) {}

// Reaches invisible children too, unlike Render.
void TGLBaseSceneObject::BeginFrame() {
    for (const auto& child : children_) child->BeginFrame();
}

void TGLBaseSceneObject::DestroyHandles() {
    for (const auto& child : children_) child->DestroyHandles();
}

// ---- TGLSceneObject ----

void TGLSceneObject::SetMaterialLibrary(TGLMaterialLibrary* library) {
    if (material_.MaterialLibrary() == library) return;
    material_.SetMaterialLibrary(library);
    StructureChanged();
}

void TGLSceneObject::RenderContent(TRenderContextInfo& rci) {
    material_.Apply(rci);
    try {
        do {
            Draw(rci);
        } while (material_.UnApply(rci));
    } catch (...) {
        // Restores the OpenGL state saved by Apply; if the material is already unapplied, this
        // does nothing.
        material_.UnApply(rci);
        throw;
    }
    RenderChildren(rci);
}

void TGLSceneObject::DestroyHandles() {
    material_.DestroyHandles();
    TGLBaseSceneObject::DestroyHandles();
}

// ---- TGLCamera ----

void TGLCamera::SetFocalLength(float focalLength) {
    // The negated test refuses NaN as well as zero and negative values.
    if (!(focalLength > 0)) throw Exception("FocalLength must be above 0 (" + std::to_string(focalLength) + ")");
    focalLength_ = focalLength;
    StructureChanged();
}

void TGLCamera::SetDepthOfView(float depth) {
    if (!(depth > 0)) throw Exception("DepthOfView must be above 0 (" + std::to_string(depth) + ")");
    depthOfView_ = depth;
    StructureChanged();
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* target) {
    if (target == this) throw Exception("A camera cannot target itself");
    // Not owned: the target must outlive its use here. Null makes the camera look along its own
    // Direction again.
    targetObject_ = target;
    MarkTransformChanged();
}

TFrustumSize TGLCamera::ComputeFrustum(int width, int height) const {
    if (width <= 0 || height <= 0)
        throw Exception("Invalid view size " + std::to_string(width) + " x " + std::to_string(height));
    // The longer side spans exactly 1 at the near plane. For 800 x 600, m is 800 and the half
    // sizes are 0.5 and 0.375; with a focal length of 50 the near plane lies at about 0.472.
    // Doubling the view halves that distance, so objects keep their size in pixels and more of the
    // scene is seen.
    const double m = std::max(width, height);
    const double nearPlane = 2.0 * focalLength_ * 96.0 / (25.4 * m);
    const float halfWidth = static_cast<float>(width / (2.0 * m));
    const float halfHeight = static_cast<float>(height / (2.0 * m));
    return {-halfWidth,
            halfWidth,
            -halfHeight,
            halfHeight,
            static_cast<float>(nearPlane),
            static_cast<float>(nearPlane + depthOfView_)};
}

TMatrix TGLCamera::ProjectionMatrix(int width, int height) const {
    const TFrustumSize f = ComputeFrustum(width, height);
    const float n = f.nearPlane, fa = f.farPlane;
    // glFrustum's matrix, transposed for the row-vector convention.
    TMatrix m;
    m[0] = VectorMake(2 * n / (f.right - f.left), 0, 0, 0);
    m[1] = VectorMake(0, 2 * n / (f.top - f.bottom), 0, 0);
    // The -1 puts -z into w, and the division by w then makes distant things smaller. Depth comes
    // out as -1 at the near plane and 1 at the far plane.
    m[2] = VectorMake((f.right + f.left) / (f.right - f.left), (f.top + f.bottom) / (f.top - f.bottom),
                      -(fa + n) / (fa - n), -1);
    m[3] = VectorMake(0, 0, -2 * fa * n / (fa - n), 0);
    return m;
}

TVector TGLCamera::WorldDirection() const {
    if (targetObject_) {
        const TAffineVector toTarget = AffineVectorMake(targetObject_->WorldPosition() - WorldPosition());
        // A camera exactly at its target has no direction to it and falls through to its own.
        if (VectorLength(toTarget) > 0) return VectorMake(VectorNormalize(toTarget), 0);
    }
    return VectorNormalize(ParentDirectionToWorld(*this, AxisZ()));
}

// Perpendicular to the camera's own Direction, but not to the line to a target; ViewMatrix squares
// it.
TVector TGLCamera::WorldUp() const { return VectorNormalize(ParentDirectionToWorld(*this, AxisY())); }

TMatrix TGLCamera::ViewMatrix() const {
    const TAffineVector eye = AffineVectorMake(WorldPosition());
    const TAffineVector d = AffineVectorMake(WorldDirection());
    TAffineVector right = VectorCrossProduct(d, AffineVectorMake(WorldUp()));
    right = VectorLength(right) < 1e-6f ? AnyPerpendicular(d) : VectorNormalize(right);
    const TAffineVector up = VectorCrossProduct(right, d);
    const TAffineVector back = -d;
    TMatrix m;
    // The axes stand in the columns, which inverts the rotation, and the last row brings the eye
    // to the origin. For an eye at (0, 0, 10) looking along -z, back is (0, 0, 1) and the world
    // origin lands at z = -10, in front of the camera. The camera's own scale plays no part.
    m[0] = VectorMake(right.x, up.x, back.x, 0);
    m[1] = VectorMake(right.y, up.y, back.y, 0);
    m[2] = VectorMake(right.z, up.z, back.z, 0);
    m[3] = VectorMake(-VectorDotProduct(eye, right), -VectorDotProduct(eye, up), -VectorDotProduct(eye, back), 1);
    return m;
}

// ---- TGLLightSource ----

void TGLLightSource::SetSpotCutOff(float degrees) {
    if (!((degrees >= 0 && degrees <= 90) || degrees == 180))
        throw Exception("SpotCutOff must be within 0 .. 90 or 180 (" + std::to_string(degrees) + ")");
    spotCutOff_ = degrees;
}

TVector TGLLightSource::GLPosition() const {
    // The w of 0 makes OpenGL treat the light as infinitely far away; the position below has w =
    // 1.
    if (lightStyle_ == lsParallel) return ParentDirectionToWorld(*this, AffineVectorMake(spotDirection_));
    return WorldPosition();
}

// OpenGL transforms the position and spot direction by the model-view matrix current at the call.
// They are world coordinates here, so that matrix must hold the view alone.
void TGLLightSource::SetupGLLight(GLenum light) const {
    glEnable(light);
    const TVector position = GLPosition();
    glLightfv(light, GL_POSITION, &position.x);
    glLightfv(light, GL_AMBIENT, &ambient_.x);
    glLightfv(light, GL_DIFFUSE, &diffuse_.x);
    glLightfv(light, GL_SPECULAR, &specular_.x);
    glLightf(light, GL_CONSTANT_ATTENUATION, constAttenuation_);
    if (lightStyle_ == lsSpot) {
        const TVector direction = ParentDirectionToWorld(*this, AffineVectorMake(spotDirection_));
        glLightfv(light, GL_SPOT_DIRECTION, &direction.x);
        glLightf(light, GL_SPOT_CUTOFF, spotCutOff_);
    } else {
        // Clears the cone that a spot light may have left in the same OpenGL light.
        glLightf(light, GL_SPOT_CUTOFF, 180);
    }
}

// ---- TGLProxyObject ----

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* master) {
    // Stops only the direct case; longer loops are cut by rendering_ while drawing.
    if (master == this) throw Exception("A proxy cannot be its own master");
    masterObject_ = master;
    StructureChanged();
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions options) {
    proxyOptions_ = options;
    StructureChanged();
}

void TGLProxyObject::RenderContent(TRenderContextInfo& rci) {
    // If this proxy lies inside its master's tree, drawing the master comes back here with
    // rendering_ set; the master is then skipped and only the children are drawn.
    if (masterObject_ && (proxyOptions_ & pooObjects) && !rendering_) {
        struct Guard {
            bool& rendering;
            // Clears the flag also when drawing throws; otherwise the master would stay missing
            // from later frames.
            ~Guard() { rendering = false; }
        } guard{rendering_};
        rendering_ = true;
        const GLMatrixScope matrixScope;
        if (proxyOptions_ & pooTransformation) GLMultMatrix(masterObject_->LocalMatrix());
        // RenderContent and not Render: the master's visibility is not asked, so a hidden master
        // still shows through its proxies, and its matrix counts only with pooTransformation. The
        // scope ends before the proxy's own children are drawn, so they do not get the master's
        // matrix.
        masterObject_->RenderContent(rci);
    }
    RenderChildren(rci);
}
