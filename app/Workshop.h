#pragma once
// What the window offers beyond the walk: its menu bar and status bar, the
// files a person opens or drops on it (a model becomes the character, or
// with Shift the scenery; a picture the character's skin), new landscapes,
// exports, screenshots, and the window's place and recent files remembered
// between runs. The window makes one and forwards what its core reports.

#include "app/WindowMenus.h"
#include "game/VeldtrunnerGame.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;
class IErrorBox;
class TfVeldtrunner;

// How a file opened or dropped is used.
enum class TFileRole { Character, Scenery, Skin };

// What the workshop takes from the window. Everything must outlive the workshop.
struct TWorkshopServices {
    IErrorBox* ErrorBox = nullptr;
    // Whether the window's place and the recent files are read and kept (Qt's
    // settings); off for automated runs, which must repeat exactly.
    bool RemembersSettings = false;
    // The landscape the start-up built.
    LandscapeSettings Landscape;
    // When the program started, for the report's start-up times.
    std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();
    // Reports must come out the same on every run (a fixed frame time): the
    // start-up times, which differ from run to run, are left out (null).
    bool RepeatableReport = false;
};

class TWorkshop : public QObject {
public:
    // Adds the menu bar above layout's widgets and the status bar below them,
    // growing window by their height, so that the controls and the 3D view
    // keep their size.
    TWorkshop(TfVeldtrunner& window, QVBoxLayout& layout, const TWorkshopServices& services);
    ~TWorkshop() override;

    const TWindowMenus& Menus() const { return menus_; }
    QStatusBar& StatusBar() const { return *statusBar_; }
    // The status bar's message, empty when none.
    QString StatusMessage() const;

    // Uses the file as role says: loads it as the command-line options would,
    // in place of what the scene shows. A file that cannot be used leaves
    // the scene as it was, and its message shows in the status bar and an
    // error box. Returns whether the file was taken.
    bool OpenFile(const std::string& file, TFileRole role);
    // A file dropped on the window: a model becomes the character (with
    // asScenery, the scenery), anything else is taken for a picture, the skin.
    bool DropFile(const std::string& file, bool asScenery);
    static TFileRole RoleOfDroppedFile(const std::string& file, bool asScenery);

    // Saves the 3D view as a PNG named by the date and time in the user's
    // pictures folder; returns its path (empty when it could not be written).
    std::string SaveScreenshot();

    // Shows what the core chose by itself for a model (a skin not found...).
    void ShowNotice(const std::string& text);

    // Reports from the window's core.
    void ViewpointSelected(TViewpoint viewpoint);
    // Every painted frame, with the view's OpenGL context current.
    void FramePainted();
    // A landscape build has ended and the core has taken it over.
    void LandscapeBuildEnded(const TLandscapeBuildOutcome& outcome);

    // Builds a landscape of settings beside the frames, in place of one under
    // way; the progress bar shows it until it ends or is cancelled.
    void BuildLandscape(const LandscapeSettings& settings);
    // Cancel on the progress bar: the build stops, the landscape stays.
    void CancelLandscapeBuild();
    // The progress bar, shown while a landscape builds.
    QWidget& BuildProgressBar() const { return *buildBar_; }
    QString BuildProgressText() const;
    // Writes the shown landscape as glTF (.glb or .gltf), or its heights as
    // a 16-bit grey PNG; a failure is shown as OpenFile shows one. Returns
    // whether the file was written.
    bool ExportLandscape(const std::string& path);
    bool SaveHeights(const std::string& path);

    // The recent files, newest first, each as "role:path".
    const QStringList& RecentFiles() const { return recentFiles_; }

    // The report's entries of the workshop: "menu", "frames_while_building",
    // "frame_interval_p95_ms_while_building", "startup" and the landscape's "builds".
    void AddToReport(nlohmann::json& report) const;
    // Milliseconds from the program's start to its first painted frame, if there was one.
    std::optional<double> FirstFrameMs() const { return firstFrameMs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectMenus();
    void ShowStatus(const QString& message);
    void ShowFailure(const QString& message);
    void ChooseAndOpen(TFileRole role);
    void ChooseAnimation();
    void ShowKeysAndMouse();
    void ShowAbout();
    void ExportCharacter();
    void NewLandscape();
    void RegenerateWithNewSeed();
    void SwitchLandCover(bool on);
    void CreateBuildProgressBar();
    void ShowBuildProgress();
    void EnableLandscapeActions();
    void ChooseAndExportLandscape();
    void ChooseAndSaveHeights();
    void RememberRecent(const std::string& file, TFileRole role);
    void FillRecentMenu();
    void RestoreWindowPlace();
    void KeepWindowPlace();

    TfVeldtrunner& window_;
    TWorkshopServices services_;
    TWindowMenus menus_;
    QStatusBar* statusBar_ = nullptr;
    QStringList recentFiles_;
    LandscapeSettings landscape_;
    bool noticeShown_ = false;
    int landscapeBuilds_ = 0;
    int framesWhileBuilding_ = 0;
    // The intervals between frames painted while a landscape built, in milliseconds.
    std::vector<double> frameIntervalsWhileBuilding_;
    std::optional<std::chrono::steady_clock::time_point> lastFrameWhileBuilding_;
    QWidget* buildBar_ = nullptr;
    QLabel* buildTask_ = nullptr;
    QProgressBar* buildProgress_ = nullptr;
    QToolButton* buildCancel_ = nullptr;
    QTimer* buildProgressTimer_ = nullptr;
    std::optional<double> firstFrameMs_;
    std::optional<double> landscapeReadyMs_;
};
