#pragma once
// Scene objects: a tree of placed objects, each owning its children and placed
// relative to its parent.
//
// An object's own axes: z is its Direction, y its Up, and x = Up x Direction.
// Its local matrix scales by Scale along those axes, turns them into place and
// moves to Position (row-vector convention, see base/VectorGeometry.h), so
// LocalToWorldMatrix = LocalMatrix x parent's LocalToWorldMatrix.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/VectorGeometry.h"
#include "scene/GLMaterial.h"
#include "scene/RenderContext.h"

class TGLWorld;

// What changed on an object since it was last drawn.
enum TObjectChange : unsigned { ocTransformation = 1u << 0, ocStructure = 1u << 1 };
using TObjectChanges = unsigned;

// osDirectDraw: the object's drawing is not cached; its draw callback runs on
// every frame. (Drawing is never cached here; the flag records the intent.)
enum TGLObjectStyle : unsigned { osDirectDraw = 1u << 0 };
using TGLObjectStyles = unsigned;

class TGLBaseSceneObject {
public:
    TGLBaseSceneObject();
    virtual ~TGLBaseSceneObject();
    TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
    TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

    // ---- identity and tree ----
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TGLBaseSceneObject* Parent() const { return parent_; }
    // The world whose object tree holds this object, or null.
    TGLWorld* World() const;

    int Count() const { return static_cast<int>(children_.size()); }
    // index outside 0 .. Count() - 1 raises an Exception.
    TGLBaseSceneObject& Children(int index) const;
    int IndexOfChild(const TGLBaseSceneObject* child) const;

    // Takes ownership of child, appends it as the last child and returns it.
    // A null child, or one that already has a parent, raises an Exception.
    template <typename T>
    T* AddChild(std::unique_ptr<T> child) {
        T* added = child.get();
        AdoptChild(std::unique_ptr<TGLBaseSceneObject>(std::move(child)));
        return added;
    }
    // Creates a T from the arguments as the last child and returns it.
    template <typename T, typename... Args>
    T* AddNewChild(Args&&... args) {
        return AddChild(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Removes the child from this object and hands it back (null if it is not a child).
    std::unique_ptr<TGLBaseSceneObject> ExtractChild(TGLBaseSceneObject* child);

    // ---- placement, all relative to the parent ----
    // Position is a point (w = 1); Direction and Up are unit vectors (w = 0);
    // a zero Direction or Up raises an Exception. Scale's w is kept as given.
    const TVector& Position() const { return position_; }
    void SetPosition(const TVector& position);
    void SetPosition(float x, float y, float z) { SetPosition(PointMake(x, y, z)); }
    const TVector& Direction() const { return direction_; }
    void SetDirection(const TVector& direction);
    void SetDirection(float x, float y, float z) { SetDirection(VectorMake(x, y, z)); }
    const TVector& Up() const { return up_; }
    void SetUp(const TVector& up);
    void SetUp(float x, float y, float z) { SetUp(VectorMake(x, y, z)); }
    const TVector& Scale() const { return scale_; }
    void SetScale(const TVector& scale);
    void SetScale(float x, float y, float z) { SetScale(VectorMake(x, y, z)); }
    // Turn about the object's own Direction, in degrees. Setting it turns Up
    // about Direction by the difference to the previous value (counter-clockwise
    // when Direction points at the viewer).
    float RollAngle() const { return rollAngle_; }
    void SetRollAngle(float degrees);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The object's axes as the local matrix uses them (orthonormal; x = Up x Direction).
    TAffineVector AxisX() const;
    TAffineVector AxisY() const;
    TAffineVector AxisZ() const;

    // ---- matrices and conversions ----
    TMatrix LocalMatrix() const;
    TMatrix LocalToWorldMatrix() const;
    TMatrix WorldToLocalMatrix() const;
    // The object's origin in world coordinates (w = 1).
    TVector WorldPosition() const;
    // Converts the world point (its w is ignored) into the parent's coordinates
    // and stores it as Position.
    void SetWorldPosition(const TVector& worldPoint);
    // Points (w ignored, result w = 1) between the object's own and world coordinates.
    TVector LocalToWorld(const TVector& localPoint) const;
    TVector WorldToLocal(const TVector& worldPoint) const;
    // A direction (w ignored, result w = 0) from the object's own coordinates
    // into the world's: turned and scaled, not moved.
    TVector LocalToAbsolute(const TVector& localVector) const;

    // ---- change notification ----
    // Flags the transformation as changed and notifies the world.
    void MarkTransformChanged();
    // Flags the structure (geometry or content) as changed and notifies the world.
    virtual void StructureChanged();
    void NotifyGeometryChanged() { StructureChanged(); }
    TObjectChanges Changes() const { return changes_; }
    void ClearChanges() { changes_ = 0; }

    TGLObjectStyles ObjectStyle() const { return objectStyle_; }
    void SetObjectStyle(TGLObjectStyles style) { objectStyle_ = style; }

    // ---- per-tick progress ----
    // Advances the object by one tick: first every child (last child first),
    // then the object itself: OnProgress. Overrides call this base first and
    // then do their own stepping.
    virtual void DoProgress(double deltaTime, double newTime);
    std::function<void(TGLBaseSceneObject& sender, double deltaTime, double newTime)> OnProgress;

    // ---- drawing ----
    // Draws the object and its children when Visible: pushes the local matrix,
    // draws the object's content (RenderContent), its children, pops.
    virtual void Render(TRenderContextInfo& rci);
    // The object's own geometry and children, without its placement: what a
    // proxy draws for its master.
    virtual void RenderContent(TRenderContextInfo& rci);
    // The draw callback: the object's own geometry, in its local coordinates,
    // with its material applied. Nothing by default.
    virtual void Draw(TRenderContextInfo& rci);
    // Called on the object and its children, shown or not, before a view
    // draws a frame of the world: what an object counts per frame starts
    // again here, also when the object is not drawn in the frame.
    virtual void BeginFrame();
    // Frees the object's OpenGL handles and those of its children.
    virtual void DestroyHandles();

protected:
    // Passes a change up to the world (if the object is in one).
    void NotifyChange();
    void RenderChildren(TRenderContextInfo& rci);

private:
    friend class TGLWorld;
    void AdoptChild(std::unique_ptr<TGLBaseSceneObject> child);

    std::string name_;
    TGLBaseSceneObject* parent_ = nullptr;
    TGLWorld* world_ = nullptr;  // set on the world's root only
    std::vector<std::unique_ptr<TGLBaseSceneObject>> children_;
    TVector position_ = PointMake(0, 0, 0);
    TVector direction_ = VectorMake(0, 0, 1);
    TVector up_ = VectorMake(0, 1, 0);
    TVector scale_ = VectorMake(1, 1, 1);
    float rollAngle_ = 0;
    bool visible_ = true;
    TObjectChanges changes_ = ocTransformation | ocStructure;
    TGLObjectStyles objectStyle_ = 0;
};

// A scene object with a material of its own, applied around its draw callback.
class TGLSceneObject : public TGLBaseSceneObject {
public:
    TGLMaterial& Material() { return material_; }
    const TGLMaterial& Material() const { return material_; }
    // The library the object's material may refer to (also set on the material).
    TGLMaterialLibrary* MaterialLibrary() const { return material_.MaterialLibrary(); }
    void SetMaterialLibrary(TGLMaterialLibrary* library);

    // Applies the material, draws (repeated while the material asks for
    // another pass), then draws the children.
    void RenderContent(TRenderContextInfo& rci) override;
    void DestroyHandles() override;

private:
    TGLMaterial material_;
};

// An invisible node used to group and place its children.
class TGLDummyCube : public TGLBaseSceneObject {
public:
    // The size of the cube that marks the node in editors; it draws nothing.
    float CubeSize() const { return cubeSize_; }
    void SetCubeSize(float size) { cubeSize_ = size; }

private:
    float cubeSize_ = 1;
};

struct TFrustumSize {
    float left, right, bottom, top, nearPlane, farPlane;
};

// A camera looking along its Direction with its Up as the top of the view.
// Projection for a view of w x h pixels, M = max(w, h):
// near plane n = 2 x FocalLength x 96 / (25.4 x M), far plane n + DepthOfView,
// half-width w / (2M) and half-height h / (2M) at the near plane.
class TGLCamera : public TGLBaseSceneObject {
public:
    float FocalLength() const { return focalLength_; }
    // Values of 0 or less raise an Exception.
    void SetFocalLength(float focalLength);
    float DepthOfView() const { return depthOfView_; }
    // Values of 0 or less raise an Exception.
    void SetDepthOfView(float depth);
    // When set, the camera looks from its place at the target's world position.
    TGLBaseSceneObject* TargetObject() const { return targetObject_; }
    void SetTargetObject(TGLBaseSceneObject* target);

    // The viewing volume for a view of width x height pixels; sizes of 0 or
    // less raise an Exception.
    TFrustumSize ComputeFrustum(int width, int height) const;
    TMatrix ProjectionMatrix(int width, int height) const;
    // World to eye coordinates (OpenGL eye space: looking along -z, y up).
    TMatrix ViewMatrix() const;
    // The world direction the camera looks in (unit, w = 0).
    TVector WorldDirection() const;
    TVector WorldUp() const;

private:
    float focalLength_ = 50;
    float depthOfView_ = 100;
    TGLBaseSceneObject* targetObject_ = nullptr;
};

enum TLightStyle { lsSpot, lsOmni, lsParallel };

// A light. A parallel light is a directional light whose position vector is
// its SpotDirection (w = 0) in world coordinates; the others are positional
// lights at the object's world position.
class TGLLightSource : public TGLBaseSceneObject {
public:
    TLightStyle LightStyle() const { return lightStyle_; }
    void SetLightStyle(TLightStyle style) { lightStyle_ = style; }
    bool Shining() const { return shining_; }
    void SetShining(bool shining) { shining_ = shining; }
    // In the parent's coordinates.
    const TVector& SpotDirection() const { return spotDirection_; }
    void SetSpotDirection(const TVector& direction) { spotDirection_ = direction; }
    // 0 .. 90 or 180 (no cone); other values raise an Exception.
    float SpotCutOff() const { return spotCutOff_; }
    void SetSpotCutOff(float degrees);
    float ConstAttenuation() const { return constAttenuation_; }
    void SetConstAttenuation(float value) { constAttenuation_ = value; }
    const TColorVector& Ambient() const { return ambient_; }
    void SetAmbient(const TColorVector& color) { ambient_ = color; }
    const TColorVector& Diffuse() const { return diffuse_; }
    void SetDiffuse(const TColorVector& color) { diffuse_ = color; }
    const TColorVector& Specular() const { return specular_; }
    void SetSpecular(const TColorVector& color) { specular_ = color; }

    // The OpenGL position vector of the light in world coordinates.
    TVector GLPosition() const;
    // Sets up OpenGL light number `light` (GL_LIGHT0 + index) under the current
    // (view) model-view matrix.
    void SetupGLLight(GLenum light) const;

private:
    TLightStyle lightStyle_ = lsOmni;
    bool shining_ = true;
    TVector spotDirection_ = VectorMake(0, 0, -1);
    float spotCutOff_ = 180;
    float constAttenuation_ = 1;
    TColorVector ambient_ = ColorMake(0, 0, 0);
    TColorVector diffuse_ = ColorMake(1, 1, 1);
    TColorVector specular_ = ColorMake(1, 1, 1);
};

enum TGLProxyObjectOption : unsigned { pooEffects = 1u << 0, pooObjects = 1u << 1, pooTransformation = 1u << 2 };
using TGLProxyObjectOptions = unsigned;

// Draws another object's geometry at the proxy's own place. With pooObjects
// the master's content (material, geometry, children) is drawn under the
// proxy's placement; with pooTransformation the master's own local matrix is
// applied on top. The master itself is drawn where it stands as usual.
class TGLProxyObject : public TGLBaseSceneObject {
public:
    TGLBaseSceneObject* MasterObject() const { return masterObject_; }
    void SetMasterObject(TGLBaseSceneObject* master);
    TGLProxyObjectOptions ProxyOptions() const { return proxyOptions_; }
    void SetProxyOptions(TGLProxyObjectOptions options);

    void RenderContent(TRenderContextInfo& rci) override;

private:
    TGLBaseSceneObject* masterObject_ = nullptr;
    TGLProxyObjectOptions proxyOptions_ = pooEffects | pooObjects | pooTransformation;
    bool rendering_ = false;  // guards against a proxy that reaches itself through its master
};
