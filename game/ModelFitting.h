#pragma once
// Fitting a model of its own size into the scene: a uniform scale that gives
// it a wanted height, and the shift that puts its lowest point on the ground.
// Models here stand along their own z axis (MD2 characters, the 3DS scenery).

#include "base/VectorGeometry.h"

#include <string>

class TGLBaseMesh;

// The box a model's vertices fill, in the model's own units.
struct TModelBounds {
    TAffineVector Min{};
    TAffineVector Max{};
};

// A uniform scale and where the model's origin goes along its z axis (in the
// parent's units) so that its lowest point lies at the floor given.
struct TModelFit {
    double Scale = 1;
    double OriginZ = 0;
};

// Scales the bounds' height (along z) to height and lifts the lowest point to
// floor. Raises Exception naming modelName when the model has no height to scale.
TModelFit FitToHeight(const TModelBounds& bounds, double height, double floor, const std::string& modelName);

// The bounds of the vertices of frame `frame` of every morphable mesh object,
// or of the mesh objects' own vertices where a mesh object has no such frame.
// Raises Exception naming modelName when the mesh has no vertices.
TModelBounds FrameBounds(const TGLBaseMesh& mesh, int frame, const std::string& modelName);

// The built-in models' heights in the scene: the character's first "stand"
// frame at its scale of 0.04, and the mushroom along its z axis at its scale of 0.028.
inline constexpr double kBuiltInCharacterHeight = 2.24;
inline constexpr double kBuiltInMushroomHeight = 1.4;
