#pragma once
// Shared pieces of the core's tests: a working folder with the program's data
// files, a fake cursor, a host that records what the core asks of it, and the
// core fed by a keyboard the test presses. No window and no display.

#include "game/Keyboard.h"
#include "game/VeldtrunnerGame.h"
#include "scene/Bitmap24.h"
#include "scene/GLUserInterface.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/Mushroom.h"

#include "TempDirectory.h"
#include "TestJPEG.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// A cursor on a 1024 x 768 screen that records what is done to it.
class TFakeCursor : public ICursorAccess {
public:
    void GetCursorPos(int& px, int& py) override {
        px = x;
        py = y;
    }
    void SetCursorPos(int px, int py) override {
        x = px;
        y = py;
    }
    void ShowCursor(bool show) override {
        visible = show;
        (show ? shows : hides)++;
    }
    int ScreenWidth() override { return 1024; }
    int ScreenHeight() override { return 768; }

    int x = 100, y = 100;
    bool visible = true;
    int shows = 0, hides = 0;
};

// A host that keeps what the core asked of it.
class TRecordingHost : public IGameHost {
public:
    void Close() override { ++closes; }
    void RequestRepaint() override { ++repaintRequests; }
    void RepaintNow() override {
        ++repaintsNow;
        if (onRepaintNow) onRepaintNow();
    }
    void ViewpointSelected(TViewpoint selected) override { viewpoint = selected; }
    void MouseLookSelected(bool on) override { mouseLook = on; }

    int closes = 0, repaintRequests = 0, repaintsNow = 0;
    std::function<void()> onRepaintNow;
    std::optional<TViewpoint> viewpoint;
    std::optional<bool> mouseLook;
};

// Writes the model files (the mushroom; the character's models, skins and
// animation list) into folder; they are made once per test program.
inline void WriteModelFiles(const std::filesystem::path& folder) {
    static const std::vector<DataFile> files = {MushroomFile(),    CharacterModelFile(), CharacterSkinFile(),
                                                WeaponModelFile(), WeaponSkinFile(),     AnimationListFile()};
    static const std::vector<std::vector<uint8_t>> contents = [] {
        std::vector<std::vector<uint8_t>> made;
        for (const DataFile& file : files) made.push_back(file.Make());
        return made;
    }();
    for (size_t i = 0; i < files.size(); ++i) WriteDataFile(folder, files[i].FileName, contents[i]);
}

// Writes more files into a test's working folder.
using TFolderFiller = std::function<void(const std::filesystem::path& folder)>;

// Makes a fresh folder the working directory for the scope, holding the
// program's ground texture (a small plain picture), the mushroom model and
// the character's files unless asked not to, and whatever fill adds.
class TWorkingFolder {
public:
    explicit TWorkingFolder(bool withGroundTexture = true, const TFolderFiller& fill = {})
        : previous_(std::filesystem::current_path()) {
        if (withGroundTexture) {
            TBitmap24 picture(64, 64);
            for (int y = 0; y < picture.Height(); ++y) {
                uint8_t* row = picture.ScanLine(y);
                for (int x = 0; x < picture.Width(); ++x) {
                    row[3 * x] = 140;      // blue
                    row[3 * x + 1] = 180;  // green
                    row[3 * x + 2] = 200;  // red
                }
            }
            WriteTestJPEG((folder_ / "nature073-Terre+Herbe.jpg").string(), picture, 90);
            WriteModelFiles(folder_.path());
        }
        if (fill) fill(folder_.path());
        std::filesystem::current_path(folder_.path());
    }
    ~TWorkingFolder() { std::filesystem::current_path(previous_); }

private:
    TempDirectory folder_;
    std::filesystem::path previous_;
};

// The core with a keyboard fed by the test, a fake cursor and a recording
// host, after its start-up sequence. Unless given ground the start-up stops
// before the landscape (no ground texture), so that the anchor walks over no
// ground (height 0). landCover builds the landscape with land cover, as
// --land-cover does; fill adds files to the working folder.
struct TTestGame {
    explicit TTestGame(bool withGround = false, bool landCover = false, const TFolderFiller& fill = {}) {
        TWorkingFolder folder(withGround, fill);
        TGameServices services;
        services.Cursor = &cursor;
        services.Host = &host;
        services.Landscape.LandCover = landCover;
        game = std::make_unique<TVeldtrunnerGame>(services);
        game->FormCreate();
    }

    void Press(int virtualKey) { keys.KeyEvent(virtualKey, true); }
    void Release(int virtualKey) { keys.KeyEvent(virtualKey, false); }
    // The keys of one frame of deltaTime seconds, as the window hands them to the core.
    void HandleKeys(double deltaTime) { game->HandleKeys(keys.Snapshot(game->NextFrameNumber()), deltaTime); }
    // The frame clock's handler with them: keys, mouse look, repaint.
    void FrameClockTick(double deltaTime) { game->FrameClockTick(keys.Snapshot(game->NextFrameNumber()), deltaTime); }

    TEventKeyboard keys;
    TFakeCursor cursor;
    TRecordingHost host;
    std::unique_ptr<TVeldtrunnerGame> game;
};
