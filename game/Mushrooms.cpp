/*
 * Places proxies that share one model's mesh, each with its own size, spot and turn, on the
 * terrain's surface. The model must have its final direction, up vector and scale before the call,
 * since these are read here for each copy.
 */
#include "game/Mushrooms.h"

#include "base/Random.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

void ScatterMushrooms(TGLBaseSceneObject& parent, TGLFreeForm& model, const TGLTerrainRenderer& terrain,
                      tRandomStream& random, int count, float lift, float aroundX, float aroundZ) {
    for (int i = 0; i < count; ++i) {
        auto* proxy = parent.AddNewChild<TGLProxyObject>();
        proxy->SetProxyOptions(pooObjects);
        proxy->SetMasterObject(&model);
        proxy->SetDirection(model.Direction());
        proxy->SetUp(model.Up());
        // Four draws per copy, in the order size, x, z, turn; adding or moving one changes every
        // copy after it.
        const double s = random.Random() * 1.0 + 1.0;
        proxy->SetScale(model.Scale() * static_cast<float>(s));
        const float x = static_cast<float>(random.Random(200) - 100.0) + aroundX;
        const float z = static_cast<float>(random.Random(200) - 100.0) + aroundZ;
        // Sampled after aroundX and aroundZ are added, so the height belongs to the final spot.
        const float y = terrain.HeightAt(VectorMake(x, 1.0f, z, 0)) + lift;
        proxy->SetWorldPosition(VectorMake(x, y, z, 0));
        proxy->SetRollAngle(static_cast<float>(random.Random(360)));
        proxy->MarkTransformChanged();
    }
}
