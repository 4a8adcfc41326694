#pragma once
// The program's core, free of any window framework: the scene (a light, the
// terrain with the landscape under it, the mushroom model, and the character's
// anchor carrying the character and the two cameras), the start-up sequence,
// the first activation and the rules of every frame (keys, walking, ground
// following, camera clearance, animation choice). It takes the keys that are
// down (one snapshot a frame), the cursor and the frame's time; the window
// only draws and forwards.
//
// What is where: VeldtrunnerGame.cpp assembles the scene and runs the start-up
// and the frames; GroundFollowing.cpp keeps the anchor and the camera on the
// ground; Mushrooms.cpp scatters the mushroom copies; ModelSetUp.cpp loads
// the character, its weapon and the scenery (the program's own or the user's)
// and fits the user's to the scene.

#include "base/Random.h"
#include "game/AnimationChoice.h"
#include "game/Keyboard.h"
#include "game/LandscapeWorker.h"
#include "game/ModelOptions.h"
#include "game/Mushrooms.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/options/HeightmapOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ICursorAccess;
class TGLSceneRenderer;
class TGLWorld;
class TGLBaseSceneObject;
class TGLCadencer;
class TGLNavigator;
class TGLUserInterface;
class TGLMaterialLibrary;
class TGLLightSource;
class TGLDummyCube;
class TGLCamera;
class TGLTerrainRenderer;
class TGLActor;
class TGLFreeForm;
class tGLFractalHDS;

// The data file of the ground's picture, which the landscape's tiles show.
inline constexpr const char* kGroundPictureFile = "nature073-Terre+Herbe.jpg";

// The two views: behind the character, or through its eyes.
enum class TViewpoint { ThirdPerson, FirstPerson };

// What the core asks of the window it runs in. Each call does nothing by
// default, so that a run without a window needs none of them.
class IGameHost {
public:
    virtual ~IGameHost() = default;
    // Esc: end the program (the rest of the frame still runs).
    virtual void Close() {}
    // The end of every frame: paint the view when the host next can.
    virtual void RequestRepaint() {}
    // The first activation: paint the view before returning.
    virtual void RepaintNow() {}
    // The view switched (F7, F8, and at start-up): the labels say which.
    virtual void ViewpointSelected(TViewpoint /*viewpoint*/) {}
    // A or D switched mouse look: the check box shows it.
    virtual void MouseLookSelected(bool /*on*/) {}
};

// What the core takes from its surroundings. Everything here must outlive the core.
struct TGameServices {
    ICursorAccess* Cursor = nullptr;  // the mouse cursor, for mouse look
    // The view the scene is drawn in: the core sets its world, camera,
    // background and fog. It must not draw once the core is gone (it may be
    // destroyed first). Null: a view of the core's own, which nothing draws.
    TGLSceneRenderer* View = nullptr;
    IGameHost* Host = nullptr;  // null: no window
    // The landscape build's message pump; null: none.
    std::function<void()> MessagePump;
    // The landscape built at start-up; the defaults are the program's own landscape.
    LandscapeSettings Landscape = ProgramLandscapeSettings();
    // A heightmap lit and painted with those settings instead of the random relief; no file: none.
    tHeightmapOptions Heightmap;
    // The user's own models, fitted to the scene; the defaults are the program's own.
    TModelOptions Models;
    // Says what the start-up chose by itself for the user's models (a missing
    // skin, animation names that differ); null: a line on standard error.
    std::function<void(const std::string&)> Notice;
    // Seconds each frame advances the frame clock by, instead of the time that passed; 0: the clock's time.
    double FixedFrameTime = 0;
    // Whether the start-up's landscape builds on a thread of its own while
    // the frames go on (over an empty scene); otherwise the start-up waits
    // for it, and the first frame shows it.
    bool BuildsLandscapeAside = false;
    // Runs on the build's thread when a landscape build has ended: the host
    // then calls FinishLandscapeBuild on its own thread, between two frames.
    std::function<void()> LandscapeBuildEnded;
};

// How a landscape build ended, once FinishLandscapeBuild took it over.
struct TLandscapeBuildOutcome {
    bool Shown = false;  // the new landscape replaced the old one
    std::string Error;   // otherwise why the build failed
};

// The heightmap the landscape was made from.
struct THeightmapInUse {
    std::string File;  // the path given, made absolute
    int Width = 0, Height = 0;
    tHeightmapFormat Format = tHeightmapFormat::Png16;
};

// The files and names the start-up put in the scene. A file the user gave is
// named by its absolute path, one of the program's by its data-file name;
// empty: none.
struct TModelsInUse {
    std::string CharacterFile, SkinFile, AnimationsFile, WeaponFile, WeaponSkinFile, SceneryFile;
    std::string StandAnimation, RunAnimation;
};

class TVeldtrunnerGame {
public:
    // Creates every component and the scene tree; FormCreate then fills it.
    explicit TVeldtrunnerGame(const TGameServices& services);
    ~TVeldtrunnerGame();
    TVeldtrunnerGame(const TVeldtrunnerGame&) = delete;
    TVeldtrunnerGame& operator=(const TVeldtrunnerGame&) = delete;

    // The start-up sequence. Each step runs only when all earlier ones
    // succeeded; a failure stops it there and is kept in StartupError, and the
    // scene keeps what was assembled so far (the frame clock stays off).
    // When the message pump stops it with ECancelled (the run is ending), it
    // stops at once without an error: StartupStopped then says so.
    void FormCreate();
    // Every activation of the window: the first one paints once (fetching the
    // terrain's first tiles) and scatters the mushrooms, or, while the
    // start-up's landscape is still building aside, leaves them to
    // FinishLandscapeBuild; later ones do nothing.
    void FormActivate();
    // One frame with the keys of the frame (TKeyboard::Snapshot for frame
    // NextFrameNumber): the frame clock ticks, the scene's objects advance by the
    // frame's time, and FrameClockTick runs with these keys. Nothing while the
    // frame clock is off (before the start-up completes, or after a failure).
    void RunFrame(const TKeySnapshot& keys);
    // The number of the frame RunFrame runs next, counted from 1.
    int NextFrameNumber() const;
    // The frame clock's handler: the keys and movement of this frame, mouse look, repaint.
    void FrameClockTick(const TKeySnapshot& keys, double deltaTime);
    // The per-frame key handling and movement, ground following and animation choice.
    void HandleKeys(const TKeySnapshot& keys, double deltaTime);
    // The mouse-look check box was clicked: mouse look follows its state.
    void CBMouseLookClick(bool checked);
    // Switches the view as F7 and F8 do.
    void SelectView(TViewpoint viewpoint);

    // Changes made from the window's menus and by files dropped on it
    // (SceneChanges.cpp). The models load as at start-up, from models (the
    // options of the command line, changed); a failure throws the start-up's
    // message and leaves the scene as it was.
    void ChangeCharacter(const TModelOptions& models);
    void ChangeScenery(const TModelOptions& models);
    // The options the models in the scene were loaded from.
    const TModelOptions& ModelOptions() const { return services_.Models; }
    // The character's animations, in its list's order.
    std::vector<std::string> AnimationNames() const;
    // Plays the named animation in place of the standing one until a movement key is pressed.
    void PlayChosenAnimation(const std::string& name);
    // Frees the OpenGL resources of the objects that changes took out of the
    // scene, and the objects; call with the view's context current.
    void ReleaseReplacedObjects();

    // Landscapes built while the program runs (LandscapeChanges.cpp). A new
    // build starts on a thread of its own, stopping one under way; the scene
    // keeps showing (and walking on) the landscape it has until the build's
    // end is taken over.
    void StartLandscapeBuild(const LandscapeSettings& settings);
    bool LandscapeBuilding() const { return landscapeWorker_ != nullptr; }
    // The settings of the build under way; null when none runs.
    const LandscapeSettings* LandscapeBuildSettings() const;
    // What the build under way is doing; nothing when none runs.
    std::optional<TLandscapeBuildStatus> LandscapeBuildStatus() const;
    // Stops the build under way; the scene stays as it is.
    void CancelLandscapeBuild();
    // Once the build has ended: its landscape replaces the old one (tiles,
    // ground following, the scenery scattered anew from where the build left
    // the random generator, the character on the new ground); a build that
    // failed leaves the scene as it was. Nothing while a build runs or when none does.
    std::optional<TLandscapeBuildOutcome> FinishLandscapeBuild();
    // Whether the first activation waits for the start-up's landscape to
    // scatter the scenery on it (the frames go on meanwhile).
    bool AwaitingLandscape() const { return awaitingLandscape_; }

    // The message of the failure that stopped FormCreate, if one did.
    const std::optional<std::string>& StartupError() const { return startupError_; }
    // Whether the message pump stopped FormCreate.
    bool StartupStopped() const { return startupStopped_; }
    // Set until the first activation has done its work.
    bool FirstActivation() const { return firstActivation_; }
    TViewpoint Viewpoint() const { return viewpoint_; }
    bool MouseLook() const { return mouseLook_; }
    // The camera the view shows the scene through.
    const TGLCamera* ActiveCamera() const;
    // The height of the ground under the anchor, in the anchor's frame, as the ground following finds it.
    double GroundHeightAtAnchor() const;

    // The models and animations in use, as far as the start-up got.
    const TModelsInUse& ModelsInUse() const { return modelsInUse_; }
    // The heightmap walked instead of the random landscape, once it is built.
    const std::optional<THeightmapInUse>& HeightmapInUse() const { return heightmapInUse_; }
    // The lowest point of the character as last drawn, in the anchor's
    // parent frame (that of GroundHeightAtAnchor); nothing without vertices.
    std::optional<double> CharacterLowestPoint() const;

    // The components, read-only (the report, the window's view).
    const TGLWorld& GLWorld1() const { return *world_; }
    const TGLNavigator& GLNavigator1() const { return *navigator_; }
    const TGLLightSource& GLLightSource2() const { return *light_; }
    const TGLDummyCube& dcCamera3rd() const { return *dcCamera3rd_; }
    const TGLCadencer& GLCadencer1() const { return *cadencer_; }
    const TGLMaterialLibrary& GLMaterialLibrary1() const { return *materials_; }
    // The materials of a user's scenery, null with the program's own mushroom.
    const TGLMaterialLibrary* SceneryMaterials() const { return sceneryMaterials_.get(); }
    const TGLSceneRenderer& View() const { return *view_; }
    const TGLDummyCube& dcTerrain() const { return *dcTerrain_; }
    const TGLTerrainRenderer& GLTerrainRenderer1() const { return *terrain_; }
    const TGLDummyCube& dcMushroom() const { return *dcMushroom_; }
    const TGLFreeForm& ffMushroom() const { return *ffMushroom_; }
    const TGLDummyCube& DummyCube2() const { return *anchor_; }
    const TGLCamera& camFirstPerson() const { return *camFirstPerson_; }
    const TGLCamera& camThirdPerson() const { return *camThirdPerson_; }
    const TGLActor& Actor1() const { return *actor1_; }
    const TGLActor& Actor2() const { return *actor2_; }
    // Null until start-up has created it.
    const tGLFractalHDS* Landscape() const { return landscape_.get(); }

    // The same, to change (the window's frame loop, tests that set a scene up).
    TGLWorld& GLWorld1() { return *world_; }
    TGLCadencer& GLCadencer1() { return *cadencer_; }
    TGLMaterialLibrary& GLMaterialLibrary1() { return *materials_; }
    // Frees the OpenGL textures of every material library, before the context goes.
    void DestroyMaterialHandles();
    TGLNavigator& GLNavigator1() { return *navigator_; }
    TGLDummyCube& dcTerrain() { return *dcTerrain_; }
    TGLTerrainRenderer& GLTerrainRenderer1() { return *terrain_; }
    TGLDummyCube& DummyCube2() { return *anchor_; }
    TGLCamera& camThirdPerson() { return *camThirdPerson_; }
    TGLActor& Actor1() { return *actor1_; }
    tGLFractalHDS* Landscape() { return landscape_.get(); }

private:
    void CreateComponents();
    void CreateSceneTree();
    void RunStartupSteps();
    void CreateLandscape();
    // Puts the character's anchor at the centre of the landscape's own map, on its ground.
    void StartAtTheMapsCentre();
    void LoadScenery();
    // Sets the scenery up for a user's model read from file: its own
    // materials and textures, its normals as they face, lit from above.
    void DrawSceneryAsItsFileDescribes(const std::string& file);
    void FitScenery();
    void LoadCharacter();
    void FitCharacter();
    // Gives an actor whose model brings its own materials (glTF) a library
    // of its own, before its model is loaded.
    void TakeModelMaterials(TGLActor& actor, std::unique_ptr<TGLMaterialLibrary>& library, const std::string& file);
    // Lets those materials show as the program's skins do.
    static void ShowModelMaterials(TGLActor& actor, TGLMaterialLibrary& library);
    void LoadWeapon();
    // Loads the skin of actor (a model loaded from modelFile): given, else
    // builtIn, else the one beside the model; without any the actor is drawn
    // in a neutral colour and a notice says so. Returns the file loaded.
    std::string LoadSkin(TGLActor& actor, const std::string& given, const std::string& builtIn,
                         const std::string& modelFile, const std::string& what);
    void Notify(const std::string& text) const;
    void StartAnimation();
    void EnableFrameClock();
    // Shows maps built from random_ (which ends where their build left it).
    void ShowLandscape(tLandscapeMaps maps);
    // Takes the scenery's copies out of the scene and scatters new ones from random_.
    void ScatterSceneryAnew();
    void SelectMouseLook(bool on);
    void ChooseAnimation(const std::string& wanted);

    TGameServices services_;
    TModelsInUse modelsInUse_;
    std::optional<THeightmapInUse> heightmapInUse_;
    // Where the mushrooms are scattered around (world x and z): the character's start.
    float sceneryAroundX_ = 0, sceneryAroundZ_ = 0;
    std::string standAnimation_ = kIdleAnimation;
    std::string runAnimation_ = kMovingAnimation;
    // A weapon with animations of its own (glTF) follows the character's by name.
    bool weaponFollowsByName_ = false;
    float sceneryLift_ = kMushroomLift;
    IGameHost noHost_;
    IGameHost* host_;
    std::unique_ptr<TGLSceneRenderer> ownView_;
    TGLSceneRenderer* view_;
    // The materials of a user's scenery; declared before the world, whose
    // scenery refers to them, so that they go after it.
    std::unique_ptr<TGLMaterialLibrary> sceneryMaterials_;
    // The materials a character or weapon model brings (glTF), likewise.
    std::unique_ptr<TGLMaterialLibrary> characterMaterials_;
    std::unique_ptr<TGLMaterialLibrary> weaponMaterials_;

    std::unique_ptr<TGLWorld> world_;
    std::unique_ptr<TGLCadencer> cadencer_;
    std::unique_ptr<TGLNavigator> navigator_;
    std::unique_ptr<TGLUserInterface> userInterface_;
    std::unique_ptr<TGLMaterialLibrary> materials_;
    std::unique_ptr<tGLFractalHDS> landscape_;
    // The program's random generator, at 0 when the program starts: the
    // landscape build draws from it, then the scenery's placement.
    tRandomStream random_;

    // The scene's objects, owned by the world's tree; named as the scene names them.
    TGLLightSource* light_ = nullptr;  // GLLightSource2
    TGLDummyCube* dcTerrain_ = nullptr;
    TGLTerrainRenderer* terrain_ = nullptr;  // GLTerrainRenderer1
    TGLDummyCube* dcMushroom_ = nullptr;
    TGLFreeForm* ffMushroom_ = nullptr;  // the mushroom model, master of its copies
    TGLDummyCube* anchor_ = nullptr;     // DummyCube2, the character's anchor
    TGLCamera* camFirstPerson_ = nullptr;
    TGLActor* actor1_ = nullptr;  // the character
    TGLActor* actor2_ = nullptr;  // its weapon, a child of Actor1
    TGLDummyCube* dcCamera3rd_ = nullptr;
    TGLCamera* camThirdPerson_ = nullptr;

    // Taken out of the scene by changes, until their OpenGL resources can be freed.
    std::vector<std::unique_ptr<TGLBaseSceneObject>> replacedObjects_;
    std::vector<std::unique_ptr<TGLMaterialLibrary>> replacedMaterials_;
    // The landscape build under way, if one is.
    std::unique_ptr<TLandscapeWorker> landscapeWorker_;
    // The build under way is the start-up's: its failure stops the start-up.
    bool startupBuild_ = false;
    bool awaitingLandscape_ = false;
    // Played instead of the standing animation until the character moves.
    std::optional<std::string> chosenAnimation_;

    // The keys of the frame RunFrame is running; none between frames.
    TKeySnapshot frameKeys_;
    std::optional<std::string> startupError_;
    bool startupStopped_ = false;
    bool firstActivation_ = true;
    TViewpoint viewpoint_ = TViewpoint::ThirdPerson;
    bool mouseLook_ = false;
};
