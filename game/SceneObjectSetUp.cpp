/*
 * Gives freshly created actors and the scenery model their orientation, material and timing before
 * a file is loaded into them; the loading steps later replace some of these values, such as the
 * scale when a model is fitted.
 */
#include "game/SceneObjectSetUp.h"

#include "animation/GLActor.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLMaterial.h"

namespace {

// The skins wrap the models by the models' own texture coordinates.
void SetUpSkin(TGLTexture& texture) {
    texture.SetEnabled(true);
    texture.SetMinFilter(miLinear);
    texture.SetMappingTCoordinates(VectorMake(0, 1, 0, 0));
}

}  // namespace

void SetUpCharacterActor(TGLActor& actor) {
    actor.SetName("Actor1");
    actor.SetDirection(0, 1, 0);
    actor.SetUp(1, 0, 0);
    actor.SetVisible(false);
    // ShowModelMaterials copies this emission to the materials a model brings, so changing it
    // changes their brightness too.
    actor.Material().FrontProperties().SetEmission(ColorMake(1, 1, 1, 1));
    SetUpSkin(actor.Material().Texture());
    actor.SetInterval(100);
}

void SetUpWeaponActor(TGLActor& actor) {
    actor.SetName("Actor2");
    actor.SetDirection(0, 0, 1);
    SetUpSkin(actor.Material().Texture());
    actor.SetInterval(100);
}

void SetUpMushroomModel(TGLFreeForm& model) {
    model.SetName("ffMushroom");
    model.SetDirection(0, 1, 0);
    model.SetUp(0, 0, 1);
    model.SetPosition(1, 1, 0);
    // The third factor sets the height: 50 model units along z become 1.4 in the scene.
    model.SetScale(0.02f, 0.025f, 0.028f);
    model.Material().FrontProperties().SetDiffuse(ColorMake(0.89f, 0.47f, 0.2f, 1));
    model.Material().Texture().SetMappingTCoordinates(VectorMake(0, 1, 0, 0));
    model.SetNormalsOrientation(mnoInvert);
}
