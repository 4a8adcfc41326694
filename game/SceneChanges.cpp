// Changes to the scene made while the program runs: another character or
// scenery loaded from a file, an animation chosen to play. Each loads
// beside what the scene shows and takes its place only when everything
// loaded, so that a file that cannot be read leaves the scene as it was.

#include "game/VeldtrunnerGame.h"

#include "animation/GLActor.h"
#include "game/Mushrooms.h"
#include "game/SceneObjectSetUp.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

void TVeldtrunnerGame::ChangeCharacter(const TModelOptions& models) {
    auto character = std::make_unique<TGLActor>();
    SetUpCharacterActor(*character);
    TGLActor* weapon = character->AddNewChild<TGLActor>();
    SetUpWeaponActor(*weapon);

    // The start-up's loading steps work on the scene's actors and options:
    // they are pointed at the new ones while these load, and back on failure.
    TGLActor* const oldCharacter = actor1_;
    TGLActor* const oldWeapon = actor2_;
    const TModelOptions oldModels = services_.Models;
    const TModelsInUse oldInUse = modelsInUse_;
    const std::string oldStand = standAnimation_, oldRun = runAnimation_;
    actor1_ = character.get();
    actor2_ = weapon;
    services_.Models = models;
    modelsInUse_.CharacterFile = modelsInUse_.SkinFile = modelsInUse_.AnimationsFile = {};
    modelsInUse_.WeaponFile = modelsInUse_.WeaponSkinFile = {};
    try {
        LoadCharacter();
        LoadWeapon();
        StartAnimation();
    } catch (...) {
        actor1_ = oldCharacter;
        actor2_ = oldWeapon;
        services_.Models = oldModels;
        modelsInUse_ = oldInUse;
        standAnimation_ = oldStand;
        runAnimation_ = oldRun;
        throw;
    }
    character->SetVisible(viewpoint_ == TViewpoint::ThirdPerson);
    chosenAnimation_.reset();
    replacedObjects_.push_back(anchor_->ExtractChild(oldCharacter));
    anchor_->AddChild(std::move(character));
}

void TVeldtrunnerGame::ChangeScenery(const TModelOptions& models) {
    auto model = std::make_unique<TGLFreeForm>();
    SetUpMushroomModel(*model);

    TGLFreeForm* const oldModel = ffMushroom_;
    const TModelOptions oldModels = services_.Models;
    const TModelsInUse oldInUse = modelsInUse_;
    std::unique_ptr<TGLMaterialLibrary> oldMaterials = std::move(sceneryMaterials_);
    const TVector oldLight = light_->SpotDirection();
    const float oldLift = sceneryLift_;
    ffMushroom_ = model.get();
    services_.Models = models;
    sceneryLift_ = kMushroomLift;
    try {
        LoadScenery();
    } catch (...) {
        ffMushroom_ = oldModel;
        services_.Models = oldModels;
        modelsInUse_ = oldInUse;
        sceneryMaterials_ = std::move(oldMaterials);
        light_->SetSpotDirection(oldLight);
        sceneryLift_ = oldLift;
        throw;
    }
    // The copies show the old model: they go with it, and new ones are scattered.
    dcMushroom_->AddChild(std::move(model));
    if (!firstActivation_) ScatterSceneryAnew();
    replacedObjects_.push_back(dcMushroom_->ExtractChild(oldModel));
    if (oldMaterials) replacedMaterials_.push_back(std::move(oldMaterials));
}

std::vector<std::string> TVeldtrunnerGame::AnimationNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < actor1_->Animations().Count(); ++i) names.push_back(actor1_->Animations().Items(i).Name());
    return names;
}

void TVeldtrunnerGame::PlayChosenAnimation(const std::string& name) {
    chosenAnimation_ = name;
    ChooseAnimation(name);
}

void TVeldtrunnerGame::ReleaseReplacedObjects() {
    for (const auto& object : replacedObjects_) object->DestroyHandles();
    for (const auto& library : replacedMaterials_) library->DestroyHandles();
    replacedObjects_.clear();
    replacedMaterials_.clear();
}
