#pragma once
// Shared pieces of the program's tests: the application object, a fake cursor
// and a window built with a fake keyboard.

#include "app/ErrorBox.h"
#include "game/Keyboard.h"
#include "app/VeldtrunnerWindow.h"
#include "scene/GLUserInterface.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/Mushroom.h"

#include "TempDirectory.h"

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The one application object of a test program. Without an X display the
// tests run on Qt's offscreen platform. Never destroyed: windows and GL
// contexts may still be about at exit.
inline QApplication& TestApplication() {
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "veldtrunner-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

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

// An error box that keeps the messages it was asked to show.
class TRecordingErrorBox : public IErrorBox {
public:
    void ShowError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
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
            QImage picture(64, 64, QImage::Format_RGB888);
            picture.fill(qRgb(200, 180, 140));
            if (!picture.save(QString::fromStdString((folder_ / "nature073-Terre+Herbe.jpg").string()), "JPG"))
                throw std::runtime_error("cannot write the test ground texture");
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

// A window with a keyboard fed by the test, a fake cursor and a recording error box.
// Unless given a ground texture the start-up stops before the landscape, so
// that the anchor walks over no ground (height 0). landCover builds the
// landscape with land cover, as --land-cover does; fill adds files to the
// working folder.
struct TTestWindow {
    explicit TTestWindow(bool withGround = false, bool landCover = false, const TFolderFiller& fill = {}) {
        TestApplication();
        TWorkingFolder folder(withGround, fill);
        TWindowServices services;
        services.Keyboard = &keys;
        services.Cursor = &cursor;
        services.ErrorBox = &errors;
        services.Landscape.LandCover = landCover;
        window = std::make_unique<TfVeldtrunner>(services);
    }

    void Press(int virtualKey) { keys.KeyEvent(virtualKey, true); }
    void Release(int virtualKey) { keys.KeyEvent(virtualKey, false); }

    TEventKeyboard keys;
    TFakeCursor cursor;
    TRecordingErrorBox errors;
    std::unique_ptr<TfVeldtrunner> window;
};
