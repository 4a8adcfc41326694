#pragma once
// The program's one window: a tool strip with three labels and the "Mouse Look"
// check box on top, the 3D view below. The scene it shows and the rules of
// every frame are the program's core (game/); the window drives the core's
// frame clock from its event loop, forwards the key events, activations and
// clicks to it, and shows the view, the labels and the errors the core reports.

#include "game/VeldtrunnerGame.h"
#include "landscape/LandscapeSettingTable.h"
#include "landscape/options/HeightmapOptions.h"

#include <QRect>
#include <QWidget>
#include <chrono>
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
class TKeyboardGate;
class TWorkshop;

// What the window takes from its surroundings. Everything here must outlive the window.
struct TWindowServices {
    TKeyboard* Keyboard = nullptr;    // the key state, read once at the start of every frame
    ICursorAccess* Cursor = nullptr;  // the mouse cursor, for mouse look
    IErrorBox* ErrorBox = nullptr;    // where errors are shown to the user; null: the standard error box
    // The landscape build's message pump; null: none.
    std::function<void()> MessagePump;
    // The landscape built at start-up; the defaults are the program's own landscape.
    LandscapeSettings Landscape = ProgramLandscapeSettings();
    tHeightmapOptions Heightmap;  // a heightmap instead of the random relief; no file: none
    // The user's own character and scenery; the defaults are the program's models.
    TModelOptions Models;
    // Milliseconds each frame advances the frame clock by, instead of the time
    // that passed; each such frame is painted before the next one starts, and
    // the frames start after the first activation. Null: the clock's time.
    std::optional<double> FixedFrameTime;
    // Whether the start-up's landscape builds on a worker thread while the
    // window shows and draws (runs without a fixed frame time); otherwise the
    // start-up waits for it.
    bool BuildsLandscapeAside = false;
    // Whether the window's place and recent files are kept between runs; off for automated runs.
    bool RemembersSettings = false;
    // When the program started, for the report's start-up times.
    std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();
};

class TfVeldtrunner : public QWidget, private IGameHost {
public:
    // Creates the controls and the core, then runs the core's start-up sequence.
    explicit TfVeldtrunner(const TWindowServices& services, QWidget* parent = nullptr);
    ~TfVeldtrunner() override;

    // Controls.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CBMouseLook = nullptr;
    TGLViewer* GLViewer1 = nullptr;
    QTimer* Timer1 = nullptr;

    // The menus, the status bar and what they do.
    TWorkshop& Workshop() const { return *workshop_; }
    // The part of the window below the menu bar and above the status bar: the
    // tool strip and the 3D view, the window as designed.
    QRect ClientArea() const;

    // The scene and its rules.
    const TVeldtrunnerGame& Game() const { return *game_; }
    TVeldtrunnerGame& Game() { return *game_; }

    void FormActivate(QObject* sender);
    void Timer1Timer(QObject* sender);

    // The message of the failure that stopped the start-up, if one did.
    const std::optional<std::string>& StartupError() const { return game_->StartupError(); }
    // Whether the frame loop is running (the frame clock is enabled).
    bool FrameClockRunning() const;
    // Ends the program after this many painted frames of the 3D view from the
    // first activation on (with a fixed frame time, after this many frames of
    // the frame clock).
    void SetFrameLimit(std::optional<int> frames) { frameLimit_ = frames; }
    // The frames shown so far: frames painted from the first activation on,
    // or with a fixed frame time the frames of the frame clock, each of which is painted.
    int FramesShown() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where the screens' extent is unknown, the window's largest width and height.
    static constexpr int kFallbackLargestSide = 8192;

    // IGameHost: what the core asks of the window.
    void Close() override;
    void RequestRepaint() override;
    void RepaintNow() override;
    void ViewpointSelected(TViewpoint viewpoint) override;
    void MouseLookSelected(bool on) override;

    // The window's largest size: the extent of the screens.
    void LimitSizeToScreens();
    void CreateControls();
    void FitPanelToCaptions();
    void CreateGame();
    void CreateClocks();
    void CreateWorkshop();
    void StartFrameLoop();
    void TickFrameClock();
    // Spaces the frames out while a landscape builds (the clock's time runs on as ever).
    void PaceFrames();
    void ShowFixedFrame();
    void UpdateCaptionOnFrameTime();
    void StopOnFrameError(const std::string& message);
    void FramePainted();
    // A landscape build has ended: its landscape is shown, between two frames.
    void LandscapeBuildEnded();

    TWindowServices services_;
    std::unique_ptr<IErrorBox> ownErrorBox_;
    // The keyboard the core reads: shut while a menu or dialog has the keys.
    std::unique_ptr<TKeyboardGate> keyboardGate_;
    TWorkshop* workshop_ = nullptr;  // a child of the window
    std::unique_ptr<QObject> keyEventFeeder_;
    std::unique_ptr<TVeldtrunnerGame> game_;
    QTimer* frameTicker_ = nullptr;
    bool firstShowSeen_ = false;
    bool frameErrorShown_ = false;
    std::optional<int> frameLimit_;
    bool activated_ = false;
    int framesShown_ = 0;
    // Where the caption's last frame-rate measurement began, in frame-clock time and ticks.
    double captionStartTime_ = 0;
    long long captionStartTicks_ = 0;
};
