/*
 * Measures the box around a model's vertices in one frame and works out the scale and vertical
 * offset that give it a wanted height. Both steps throw, naming the model, when the geometry gives
 * them nothing to work with.
 */
#include "game/ModelFitting.h"

#include "base/Exceptions.h"
#include "models/GLVectorFileObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

TModelFit FitToHeight(const TModelBounds& bounds, double height, double floor, const std::string& modelName) {
    const double own = static_cast<double>(bounds.Max.z) - bounds.Min.z;
    // A flat or degenerate model cannot be scaled to any height.
    if (!(own > 0) || !std::isfinite(own))
        throw Exception("Cannot fit \"" + modelName + "\": the model has no height (its vertices span " +
                        std::to_string(own) + " along z)");
    TModelFit fit;
    fit.Scale = height / own;
    // Scaling moves the lowest point too, so the offset is taken after it. For z from -1 to 3,
    // height 2 and floor 0, Scale is 0.5 and OriginZ 0.5: -1 lands on 0 and 3 on 2.
    fit.OriginZ = floor - bounds.Min.z * fit.Scale;
    return fit;
}

namespace {

void Include(const TAffineVectorList& vertices, TModelBounds& bounds) {
    for (int i = 0; i < vertices.Count(); ++i) {
        const TAffineVector& v = vertices.List()[i];
        for (int k = 0; k < 3; ++k) {
            bounds.Min[k] = std::min(bounds.Min[k], v[k]);
            bounds.Max[k] = std::max(bounds.Max[k], v[k]);
        }
    }
}

}  // namespace

TModelBounds FrameBounds(const TGLBaseMesh& mesh, int frame, const std::string& modelName) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The inverted infinite box makes the first vertex set both limits; if none is included, Min.x
    // stays above Max.x, which the check at the end detects.
    TModelBounds bounds{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    const TMeshObjectList& objects = mesh.MeshObjects();
    for (int i = 0; i < objects.Count(); ++i) {
        const TMeshObject& object = objects[i];
        const auto* morphable = dynamic_cast<const TMorphableMeshObject*>(&object);
        // Objects without this morph frame, or a negative frame, count with their own vertices.
        if (morphable && frame >= 0 && frame < morphable->MorphTargets().Count())
            Include(morphable->MorphTargets()[frame].Vertices(), bounds);
        else
            Include(object.Vertices(), bounds);
    }
    if (!(bounds.Min.x <= bounds.Max.x))
        throw Exception("Cannot fit \"" + modelName + "\": the model has no vertices");
    return bounds;
}
