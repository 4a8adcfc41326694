#pragma once
// veldt-model --actor: loads the model into an animated actor, reads an AAF
// animation list into it after the model if one is given, and reports the
// actor's animations.

#include <string>

#include "animation/ActorAnimations.h"
#include "tools/model_tool/ModelReport.h"

// [{name, start, end, reference}] in list order; reference is the enumeration
// member's name (aarMorph, aarSkeleton, aarNone).
OrderedJson AnimationsJson(const TActorAnimations& animations);

// Makes the plan load into a TGLActor and report its animations; an
// aafFile that is not empty is loaded into the animation list after the model.
// A rejected AAF file becomes the report's error, with the animations read
// before the failing line still listed.
void LoadAsActor(ModelLoadPlan& plan, const std::string& aafFile);

// For a glTF export without --actor: an MD2 file (by its extension) loads into
// an actor, whose animation list its frame names fill, without the report
// listing the animations. Other files load as before.
void LoadMd2AsActor(ModelLoadPlan& plan, const std::string& file);
