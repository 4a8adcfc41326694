#include "game/VeldtrunnerGame.h"

#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "base/PrintableText.h"
#include "game/GroundFollowing.h"
#include "game/Keyboard.h"
#include "game/Mushrooms.h"
#include "game/SceneObjectSetUp.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/HeightmapFile.h"
#include "landscape/LandscapeSettingChecks.h"
#include "landscape/TileRangeCheck.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "scene/GLMaterial.h"
#include "scene/GLNavigator.h"
#include "scene/GLUserInterface.h"
#include "scene/GLWorld.h"
#include "scene/PictureBudget.h"
#include "scene/PictureStore.h"
#include "terrain/GLTerrainRenderer.h"

#include <filesystem>
#include <iostream>

namespace {

// The animations' speed.
constexpr int kWalkingInterval = 150;  // milliseconds per animation frame
constexpr int kRunningInterval = 100;

// Walking and turning.
constexpr float kWalkSpeed = 6;   // units per second
constexpr float kTurnRate = 60;   // degrees per second
constexpr double kRunFactor = 2;  // Shift multiplies the frame time

}  // namespace

TVeldtrunnerGame::TVeldtrunnerGame(const TGameServices& services)
    : services_(services), host_(services.Host ? services.Host : &noHost_) {
    if (!services_.Cursor) throw Exception("The program's core needs a cursor");
    if (services_.View) {
        view_ = services_.View;
    } else {
        ownView_ = std::make_unique<TGLSceneRenderer>();
        view_ = ownView_.get();
    }
    CreateComponents();
    CreateSceneTree();
}

TVeldtrunnerGame::~TVeldtrunnerGame() {
    // The build stops before anything it could be handed to goes.
    landscapeWorker_.reset();
    cadencer_->SetEnabled(false);
}

void TVeldtrunnerGame::CreateComponents() {
    world_ = std::make_unique<TGLWorld>();
    world_->SetObjectsSorting(osNone);

    cadencer_ = std::make_unique<TGLCadencer>();
    cadencer_->SetScene(world_.get());
    cadencer_->SetEnabled(false);
    cadencer_->SetSleepLength(0);
    cadencer_->SetFixedDeltaTime(services_.FixedFrameTime);
    cadencer_->OnProgress = [this](TGLCadencer&, double deltaTime, double /*newTime*/) {
        FrameClockTick(frameKeys_, deltaTime);
    };

    materials_ = std::make_unique<TGLMaterialLibrary>();

    navigator_ = std::make_unique<TGLNavigator>();
    navigator_->SetUseVirtualUp(true);
    navigator_->SetVirtualUp(VectorMake(0, 1, 0, 1));
    navigator_->SetAutoUpdateObject(false);
    navigator_->SetAngleLock(false);

    userInterface_ = std::make_unique<TGLUserInterface>(services_.Cursor);
    userInterface_->SetGLNavigator(navigator_.get());
    userInterface_->SetMouseSpeed(20);
    userInterface_->SetInvertMouse(false);

    view_->SetWorld(world_.get());
    view_->SetBackgroundColor(ColorMake(166 / 255.0f, 202 / 255.0f, 240 / 255.0f));  // clSkyBlue
    view_->SetFogEnable(true);
    view_->SetFogColor(ColorMake(191 / 255.0f, 216 / 255.0f, 216 / 255.0f, 1));
    view_->SetFogStart(50);
    view_->SetFogEnd(100);
}

void TVeldtrunnerGame::CreateSceneTree() {
    TGLBaseSceneObject& root = world_->Objects();

    light_ = root.AddNewChild<TGLLightSource>();
    light_->SetName("GLLightSource2");
    light_->SetLightStyle(lsParallel);
    light_->SetSpotDirection(VectorMake(0, -1, 0));
    light_->SetPosition(0, -10, 0);
    light_->SetConstAttenuation(1);
    light_->SetSpotCutOff(180);

    dcTerrain_ = root.AddNewChild<TGLDummyCube>();
    dcTerrain_->SetName("dcTerrain");
    dcTerrain_->SetCubeSize(1);

    terrain_ = dcTerrain_->AddNewChild<TGLTerrainRenderer>();
    terrain_->SetName("GLTerrainRenderer1");
    terrain_->SetUp(0, 0, 1);
    terrain_->SetDirection(0, 1, 0);
    TGLFaceProperties& ground = terrain_->Material().FrontProperties();
    ground.SetAmbient(ColorMake(1, 1, 1, 1));
    ground.SetDiffuse(ColorMake(1, 1, 1, 1));
    ground.SetEmission(ColorMake(1, 1, 1, 1));
    terrain_->SetMaterialLibrary(materials_.get());
    terrain_->SetTilesPerTexture(1);
    terrain_->SetQualityDistance(30);

    dcMushroom_ = dcTerrain_->AddNewChild<TGLDummyCube>();
    dcMushroom_->SetName("dcMushroom");
    dcMushroom_->SetCubeSize(1);
    dcMushroom_->SetDirection(0, 0, 1);

    // The model's z axis points up the world; the copies share its placement.
    ffMushroom_ = dcMushroom_->AddNewChild<TGLFreeForm>();
    SetUpMushroomModel(*ffMushroom_);

    anchor_ = dcTerrain_->AddNewChild<TGLDummyCube>();
    anchor_->SetName("DummyCube2");
    anchor_->SetCubeSize(0.1f);
    anchor_->SetPosition(0, 1, 0);
    anchor_->SetDirection(0, 0, 1);

    camFirstPerson_ = anchor_->AddNewChild<TGLCamera>();
    camFirstPerson_->SetName("camFirstPerson");
    camFirstPerson_->SetDepthOfView(200);
    camFirstPerson_->SetFocalLength(100);
    camFirstPerson_->SetPosition(0, 0.5f, 0);
    camFirstPerson_->SetDirection(0, 0, 1);

    // The character faces the anchor's forward direction with its head up.
    actor1_ = anchor_->AddNewChild<TGLActor>();
    SetUpCharacterActor(*actor1_);

    // The weapon shares the character's placement, scale and visibility.
    actor2_ = actor1_->AddNewChild<TGLActor>();
    SetUpWeaponActor(*actor2_);

    dcCamera3rd_ = anchor_->AddNewChild<TGLDummyCube>();
    dcCamera3rd_->SetName("dcCamera3rd");
    dcCamera3rd_->SetCubeSize(1);

    camThirdPerson_ = dcCamera3rd_->AddNewChild<TGLCamera>();
    camThirdPerson_->SetName("camThirdPerson");
    camThirdPerson_->SetDepthOfView(200);
    camThirdPerson_->SetFocalLength(100);
    camThirdPerson_->SetTargetObject(anchor_);
    camThirdPerson_->SetPosition(0, 2, -10);
    camThirdPerson_->SetDirection(0, 0, 1);

    navigator_->SetMovingObject(anchor_);
    view_->SetCamera(camThirdPerson_);
}

void TVeldtrunnerGame::DestroyMaterialHandles() {
    ReleaseReplacedObjects();
    materials_->DestroyHandles();
    for (const auto* library : {&sceneryMaterials_, &characterMaterials_, &weaponMaterials_})
        if (*library) (*library)->DestroyHandles();
}

const TGLCamera* TVeldtrunnerGame::ActiveCamera() const { return view_->Camera(); }

double TVeldtrunnerGame::GroundHeightAtAnchor() const { return GroundHeightUnder(*anchor_, *terrain_, *dcTerrain_); }

void TVeldtrunnerGame::FormCreate() {
    try {
        RunStartupSteps();
    } catch (const ECancelled&) {
        // Not a failure: the run is ending. The landscape whose build stopped
        // half-way goes, so that nothing takes it for a built one.
        startupStopped_ = true;
        landscapeWorker_.reset();
        if (landscape_) landscape_->SetTerrainRenderer(nullptr);
        landscape_.reset();
    } catch (const std::exception& error) {
        startupError_ = error.what();
    }
}

void TVeldtrunnerGame::RunStartupSteps() {
    // The terrain's height axis points up.
    terrain_->SetUp(VectorMake(0, 0, 1, 0));
    terrain_->SetDirection(VectorMake(0, 1, 0, 0));

    // Every picture read from a file (the ground, the skins, the scenery's
    // textures) takes from one memory budget; one scaled down to fit is said.
    SetPictureMemoryBudget(services_.Models.PictureMemoryMegabytes);
    SetPictureNoticeHandler([notice = services_.Notice](const std::string& text) {
        if (notice) notice(text);
        else std::cerr << "veldtrunner: " << PrintableText(text) << std::endl;
    });

    // The ground material, which the landscape's tiles name.
    TGLLibMaterial* sorn = materials_->AddImageMaterial("Sorn", kGroundPictureFile, true);
    sorn->Material().FrontProperties().SetEmission(ColorMake(1, 1, 1, 1));

    // The landscape, built before anything is placed on it.
    CreateLandscape();

    // The mushroom model (or the user's scenery); its copies are scattered at
    // the first activation, once the first paint has fetched the tiles they stand on.
    LoadScenery();

    // The character, its weapon and their first animation. The weapon takes
    // the character's animation list, so the character comes first.
    LoadCharacter();
    LoadWeapon();
    StartAnimation();

    // View depth and fog: the fog ends where the view does, so that things
    // fade out just before they are clipped (fog end set before fog start).
    camThirdPerson_->SetDepthOfView(100);
    camFirstPerson_->SetDepthOfView(100);
    view_->SetFogEnd(100);
    view_->SetFogStart(50);
    terrain_->SetQualityDistance(100);

    // The initial view, as the F7 key selects it.
    SelectView(TViewpoint::ThirdPerson);

    // The frame loop starts last: when a step above fails, the scene stays still.
    EnableFrameClock();
}

void TVeldtrunnerGame::CreateLandscape() {
    // A heightmap is read before anything is made of it: one that cannot be
    // read leaves no landscape. Its land cover is built before the first frame.
    std::optional<tHeightmap> heightmap;
    if (!services_.Heightmap.File.empty()) {
        heightmap = ReadHeightmap(services_.Heightmap.File, services_.Heightmap.Read);
        ValidateLandscapeSettings(HeightmapLandscapeSettings(services_.Landscape, heightmap->Side));
    } else if (services_.BuildsLandscapeAside) {
        StartLandscapeBuild(services_.Landscape);
        startupBuild_ = true;
        return;
    }
    landscape_ = std::make_unique<tGLFractalHDS>(kProgramLandscapeName);
    landscape_->SetTerrainRenderer(terrain_);
    tBuildHook hook;
    if (services_.MessagePump) hook = [pump = services_.MessagePump](const tBuildProgress&) { pump(); };
    std::optional<tLandscapeMaps> maps = heightmap
                                             ? BuildHeightmapLandscape(*heightmap, services_.Landscape, random_, hook)
                                             : BuildLandscape(services_.Landscape, random_, hook);
    if (!maps) throw Exception("The landscape build was stopped");
    // Settings that pass every check can still raise the relief beyond what a tile holds.
    CheckTileRange(maps->HeightMap);
    landscape_->SetMaps(std::move(*maps));
    if (heightmap) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(services_.Heightmap.File, error);
        heightmapInUse_ = THeightmapInUse{error ? services_.Heightmap.File : absolute.string(), heightmap->Width,
                                          heightmap->Height, heightmap->Format};
        StartAtTheMapsCentre();
    }
}

void TVeldtrunnerGame::StartAtTheMapsCentre() {
    const tLandscapeMaps& maps = landscape_->Maps();
    // A map cell, so that the ground there is one of the map's own heights.
    const TVector centre =
        VectorMake(static_cast<float>((maps.Width - 1) / 2), static_cast<float>((maps.Height - 1) / 2), 0, 1);
    const TVector world = terrain_->LocalToWorld(centre);
    anchor_->SetWorldPosition(VectorMake(world.x, world.y, world.z, 1));
    FollowGround(*anchor_, *camThirdPerson_, *terrain_, *dcTerrain_);
    sceneryAroundX_ = world.x;
    sceneryAroundZ_ = world.z;
}

void TVeldtrunnerGame::StartAnimation() {
    std::vector<std::string> names;
    for (int i = 0; i < actor1_->Animations().Count(); ++i) names.push_back(actor1_->Animations().Items(i).Name());
    const std::string& source =
        modelsInUse_.AnimationsFile.empty() ? modelsInUse_.CharacterFile : modelsInUse_.AnimationsFile;
    const TAnimationChoice choice =
        ChooseAnimations(names, services_.Models.StandAnimation, services_.Models.RunAnimation, source);
    if (choice.Notice) Notify(*choice.Notice);
    standAnimation_ = modelsInUse_.StandAnimation = choice.Stand;
    runAnimation_ = modelsInUse_.RunAnimation = choice.Run;

    actor1_->SetAnimationMode(aamLoop);
    actor1_->PlayAnimation(standAnimation_, false);
    actor1_->SetFrameInterpolation(afpLinear);
    if (weaponFollowsByName_) actor2_->FollowAnimationOf(*actor1_);
    else actor2_->SyncWith(actor1_);
}

void TVeldtrunnerGame::EnableFrameClock() { cadencer_->SetEnabled(true); }

void TVeldtrunnerGame::FormActivate() {
    if (!firstActivation_ || awaitingLandscape_) return;
    // The scenery stands on the landscape: while the start-up's is still
    // being built, it is scattered once that is shown.
    awaitingLandscape_ = startupBuild_ && LandscapeBuilding();
    host_->RepaintNow();
    if (awaitingLandscape_) return;
    ScatterMushrooms(*dcMushroom_, *ffMushroom_, *terrain_, random_, services_.Models.SceneryCount, sceneryLift_,
                     sceneryAroundX_, sceneryAroundZ_);
    firstActivation_ = false;
}

void TVeldtrunnerGame::SelectView(TViewpoint viewpoint) {
    viewpoint_ = viewpoint;
    const bool third = viewpoint == TViewpoint::ThirdPerson;
    view_->SetCamera(third ? camThirdPerson_ : camFirstPerson_);
    actor1_->SetVisible(third);
    host_->ViewpointSelected(viewpoint);
}

void TVeldtrunnerGame::SelectMouseLook(bool on) {
    mouseLook_ = on;
    host_->MouseLookSelected(on);
    CBMouseLookClick(on);
}

void TVeldtrunnerGame::CBMouseLookClick(bool checked) {
    mouseLook_ = checked;
    userInterface_->SetMouseLook(checked);
}

void TVeldtrunnerGame::RunFrame(const TKeySnapshot& keys) {
    frameKeys_ = keys;
    struct TForgetKeys {
        TKeySnapshot& keys;
        ~TForgetKeys() { keys = TKeySnapshot(); }
    } forget{frameKeys_};
    cadencer_->Progress();
}

int TVeldtrunnerGame::NextFrameNumber() const { return static_cast<int>(cadencer_->TicksDone()) + 1; }

void TVeldtrunnerGame::FrameClockTick(const TKeySnapshot& keys, double deltaTime) {
    HandleKeys(keys, deltaTime);
    userInterface_->ApplyMouseLook();
    host_->RequestRepaint();
    userInterface_->SampleCursor();
}

void TVeldtrunnerGame::HandleKeys(const TKeySnapshot& keys, double deltaTime) {
    if (IsVirtualKeyDown(keys, VK_ESCAPE)) host_->Close();
    if (IsCharKeyDown(keys, 'A')) SelectMouseLook(true);
    if (IsCharKeyDown(keys, 'D')) SelectMouseLook(false);
    if (IsVirtualKeyDown(keys, VK_F7)) SelectView(TViewpoint::ThirdPerson);
    if (IsVirtualKeyDown(keys, VK_F8)) SelectView(TViewpoint::FirstPerson);

    std::string wanted = standAnimation_;
    const bool shift = IsVirtualKeyDown(keys, VK_SHIFT);
    const float speed = static_cast<float>(shift ? kRunFactor * deltaTime : deltaTime);
    actor1_->SetInterval(shift ? kRunningInterval : kWalkingInterval);
    actor2_->SetInterval(actor1_->Interval());

    // Ctrl makes Left and Right strafe instead of turn.
    const bool ctrl = IsVirtualKeyDown(keys, VK_CONTROL);
    if (IsVirtualKeyDown(keys, VK_UP)) {
        navigator_->Advance(kWalkSpeed * speed);
        wanted = runAnimation_;
    }
    if (IsVirtualKeyDown(keys, VK_DOWN)) {
        navigator_->Advance(-kWalkSpeed * speed);
        wanted = runAnimation_;
    }
    if (IsVirtualKeyDown(keys, VK_LEFT)) {
        wanted = runAnimation_;
        if (ctrl) navigator_->Strafe(-kWalkSpeed * speed);
        else navigator_->Turn(-kTurnRate * speed);
    }
    if (IsVirtualKeyDown(keys, VK_RIGHT)) {
        wanted = runAnimation_;
        if (ctrl) navigator_->Strafe(kWalkSpeed * speed);
        else navigator_->Turn(kTurnRate * speed);
    }

    FollowGround(*anchor_, *camThirdPerson_, *terrain_, *dcTerrain_);
    // A chosen animation plays until a movement key is pressed.
    if (wanted != standAnimation_) chosenAnimation_.reset();
    else if (chosenAnimation_) wanted = *chosenAnimation_;
    ChooseAnimation(wanted);
}

void TVeldtrunnerGame::ChooseAnimation(const std::string& wanted) {
    // Between switches both actors advance on their own with the same interval
    // and frame times, so the weapon stays in step; a switch restarts both. A
    // weapon of frames of its own is put in step every frame.
    if (actor1_->CurrentAnimationName() != wanted) {
        actor1_->PlayAnimation(wanted, false);
        if (!weaponFollowsByName_) actor2_->SyncWith(actor1_);
    }
    if (weaponFollowsByName_) actor2_->FollowAnimationOf(*actor1_);
}
