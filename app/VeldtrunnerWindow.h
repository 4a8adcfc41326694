#pragma once
// The program's one window: a tool strip with three labels and the "Mouse Look"
// check box on top, the 3D view below, and the scene it shows: a light, the
// terrain with the landscape under it, and the character's anchor carrying
// the two cameras. The frame clock drives the per-frame key handling.

#include "tools/landscape_tool/LandscapeSettings.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QTimer;

class IErrorBox;
class ICursorAccess;
class TKeyboard;
class TGLViewer;
class TGLWorld;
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

// What the window takes from its surroundings. Everything here must outlive the window.
struct TWindowServices {
    TKeyboard* Keyboard = nullptr;    // the key state polled every frame
    ICursorAccess* Cursor = nullptr;  // the mouse cursor, for mouse look
    IErrorBox* ErrorBox = nullptr;    // where errors are shown to the user; null: the standard error box
    // The landscape build's message pump; null: none.
    std::function<void()> MessagePump;
    // The landscape built at start-up; the defaults are the program's own landscape.
    LandscapeSettings Landscape;
    // Milliseconds each frame advances the frame clock by, instead of the time
    // that passed; each such frame is painted before the next one starts, and
    // the frames start after the first activation. Null: the clock's time.
    std::optional<double> FixedFrameTime;
};

// Set until the first activation of the window has done its work.
extern bool FirstActivation;

class TfVeldtrunner : public QWidget {
public:
    // Creates every component, then runs FormCreate.
    explicit TfVeldtrunner(const TWindowServices& services, QWidget* parent = nullptr);
    ~TfVeldtrunner() override;

    // Controls.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CBMouseLook = nullptr;
    TGLViewer* GLViewer1 = nullptr;

    // Components.
    std::unique_ptr<TGLWorld> GLWorld1;
    std::unique_ptr<TGLCadencer> GLCadencer1;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<TGLNavigator> GLNavigator1;
    std::unique_ptr<TGLUserInterface> GLUserInterface1;
    std::unique_ptr<TGLMaterialLibrary> GLMaterialLibrary1;

    // The scene's objects, owned by GLWorld1's tree.
    TGLLightSource* GLLightSource2 = nullptr;
    TGLDummyCube* dcTerrain = nullptr;
    TGLTerrainRenderer* GLTerrainRenderer1 = nullptr;
    TGLDummyCube* dcMushroom = nullptr;
    TGLFreeForm* ffMushroom = nullptr;  // the mushroom model, master of its copies
    TGLDummyCube* DummyCube2 = nullptr;
    TGLCamera* camFirstPerson = nullptr;
    TGLActor* Actor1 = nullptr;  // the character
    TGLActor* Actor2 = nullptr;  // its weapon, a child of Actor1
    TGLDummyCube* dcCamera3rd = nullptr;
    TGLCamera* camThirdPerson = nullptr;

    // The landscape source, created and built at start-up.
    std::unique_ptr<tGLFractalHDS> Landscape;

    void FormCreate(QObject* sender);
    void FormActivate(QObject* sender);
    void GLCadencer1Progress(TGLCadencer* sender, double deltaTime, double newTime);
    void HandleKeys(double deltaTime);
    void CBMouseLookClick(QObject* sender);
    void Timer1Timer(QObject* sender);

    // The message of the failure that stopped FormCreate, if one did.
    const std::optional<std::string>& StartupError() const { return startupError_; }
    // Whether the frame loop is running (the frame clock is enabled).
    bool FrameClockRunning() const;
    // Ends the program after this many painted frames of the 3D view (with a
    // fixed frame time, after this many frames of the frame clock).
    void SetFrameLimit(std::optional<int> frames) { frameLimit_ = frames; }
    // The frames shown so far: painted frames, or with a fixed frame time the
    // frames of the frame clock, each of which is painted.
    int FramesShown() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where the screens' extent is unknown, the window's largest width and height.
    static constexpr int kFallbackLargestSide = 8192;

    // The window's largest size: the extent of the screens.
    void LimitSizeToScreens();
    void CreateControls();
    void FitPanelToCaptions();
    void CreateComponents();
    void CreateSceneTree();
    void RunStartupSteps();
    void SelectThirdPersonView();
    void SelectFirstPersonView();
    void FollowGround();
    void LoadCharacter();
    void LoadWeapon();
    void StartAnimation();
    void ChooseAnimation(const std::string& wanted);
    void CreateLandscape();
    void ScatterMushrooms();
    void EnableFrameClock();
    void TickFrameClock();
    void ShowFixedFrame();
    void UpdateCaptionOnFrameTime(double newTime);
    void StopOnFrameError(const std::string& message);
    void FramePainted(int framesPainted);

    TWindowServices services_;
    std::unique_ptr<IErrorBox> ownErrorBox_;
    std::unique_ptr<QObject> keyEventFeeder_;
    QTimer* frameTicker_ = nullptr;
    bool ticking_ = false;
    bool firstShowSeen_ = false;
    bool frameErrorShown_ = false;
    std::optional<int> frameLimit_;
    int fixedFramesShown_ = 0;
    // Where the caption's last frame-rate measurement began, in frame-clock time and ticks.
    double captionStartTime_ = 0;
    long long captionStartTicks_ = 0;
    std::optional<std::string> startupError_;
};
