// Landscapes built while the program runs: the build runs on a thread of its
// own (LandscapeWorker.h) and its maps replace the shown ones between two
// frames, so that the old landscape stays drawn and walkable until then.

#include "game/VeldtrunnerGame.h"

#include "game/GroundFollowing.h"
#include "game/Mushrooms.h"
#include "landscape/GLRandomHDS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "scene/GLSceneObject.h"
#include "terrain/GLTerrainRenderer.h"

void TVeldtrunnerGame::StartLandscapeBuild(const LandscapeSettings& settings) {
    CancelLandscapeBuild();
    // The build seeds its own copy of the generator; the scenery draws on
    // from where it ends once its landscape is shown.
    landscapeWorker_ = std::make_unique<TLandscapeWorker>(settings, random_, LandscapeThreadsBesideDrawing(),
                                                          services_.LandscapeBuildEnded);
}

const LandscapeSettings* TVeldtrunnerGame::LandscapeBuildSettings() const {
    return landscapeWorker_ ? &landscapeWorker_->Settings() : nullptr;
}

std::optional<TLandscapeBuildStatus> TVeldtrunnerGame::LandscapeBuildStatus() const {
    if (!landscapeWorker_) return std::nullopt;
    return landscapeWorker_->Status();
}

void TVeldtrunnerGame::CancelLandscapeBuild() {
    if (!landscapeWorker_) return;
    landscapeWorker_.reset();
    startupBuild_ = false;
    // Without a landscape to wait for, the first activation completes on the empty scene.
    if (awaitingLandscape_) {
        awaitingLandscape_ = false;
        ScatterSceneryAnew();
        firstActivation_ = false;
    }
}

std::optional<TLandscapeBuildOutcome> TVeldtrunnerGame::FinishLandscapeBuild() {
    if (!landscapeWorker_ || !landscapeWorker_->Ended()) return std::nullopt;
    TLandscapeBuildResult result = landscapeWorker_->TakeResult();
    landscapeWorker_.reset();
    const bool startup = startupBuild_;
    startupBuild_ = false;
    TLandscapeBuildOutcome outcome;
    if (result.Maps) {
        random_ = result.Random;
        ShowLandscape(std::move(*result.Maps));
        outcome.Shown = true;
    } else {
        outcome.Error = result.Error;
        // The start-up stops at its landscape, as when it waits for it.
        if (startup) {
            startupError_ = result.Error;
            cadencer_->SetEnabled(false);
        }
    }
    if (awaitingLandscape_) {
        awaitingLandscape_ = false;
        ScatterMushrooms(*dcMushroom_, *ffMushroom_, *terrain_, random_, services_.Models.SceneryCount, sceneryLift_,
                         sceneryAroundX_, sceneryAroundZ_);
        firstActivation_ = false;
    } else if (outcome.Shown && !firstActivation_) {
        ScatterSceneryAnew();
    }
    host_->RequestRepaint();
    return outcome;
}

void TVeldtrunnerGame::ShowLandscape(tLandscapeMaps maps) {
    services_.Landscape = maps.Settings;
    // A random landscape built while running replaces the heightmap walked.
    heightmapInUse_.reset();
    if (!landscape_) {
        landscape_ = std::make_unique<tGLFractalHDS>(kProgramLandscapeName);
        landscape_->SetTerrainRenderer(terrain_);
    }
    landscape_->SetMaps(std::move(maps));
    FollowGround(*anchor_, *camThirdPerson_, *terrain_, *dcTerrain_);
}

void TVeldtrunnerGame::ScatterSceneryAnew() {
    std::vector<TGLBaseSceneObject*> copies;
    for (int i = 0; i < dcMushroom_->Count(); ++i)
        if (dynamic_cast<TGLProxyObject*>(&dcMushroom_->Children(i))) copies.push_back(&dcMushroom_->Children(i));
    for (TGLBaseSceneObject* copy : copies) replacedObjects_.push_back(dcMushroom_->ExtractChild(copy));
    ScatterMushrooms(*dcMushroom_, *ffMushroom_, *terrain_, random_, services_.Models.SceneryCount, sceneryLift_,
                     sceneryAroundX_, sceneryAroundZ_);
}
