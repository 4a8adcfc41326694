#pragma once
// How the scene's replaceable objects are set up before anything is loaded
// into them: the character, its weapon and the scenery model. The start-up
// and a later change of model (a file opened in the window) set them up alike.

class TGLActor;
class TGLFreeForm;

// The character: facing the anchor's forward direction with its head up,
// hidden until a view shows it, skinned by its texture coordinates.
void SetUpCharacterActor(TGLActor& actor);
// The weapon, a child of the character sharing its placement and scale.
void SetUpWeaponActor(TGLActor& actor);
// The mushroom model, master of the copies scattered over the ground: its z
// axis up the world, drawn with inverted normals in its orange.
void SetUpMushroomModel(TGLFreeForm& model);
