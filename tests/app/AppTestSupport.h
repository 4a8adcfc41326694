#pragma once
// Shared pieces of the window's tests: the application object and a window
// built with a fake keyboard.

#include "app/ErrorBox.h"
#include "app/VeldtrunnerWindow.h"
#include "game/Keyboard.h"

// The core's fixtures: the fake cursor and the working folder with the data files.
#include "../game/GameTestSupport.h"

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

// An error box that keeps the messages it was asked to show.
class TRecordingErrorBox : public IErrorBox {
public:
    void ShowError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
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
    // The keys of one frame of deltaTime seconds, handed to the window's core.
    void HandleKeys(double deltaTime) {
        TVeldtrunnerGame& game = window->Game();
        game.HandleKeys(keys.Snapshot(game.NextFrameNumber()), deltaTime);
    }

    TEventKeyboard keys;
    TFakeCursor cursor;
    TRecordingErrorBox errors;
    std::unique_ptr<TfVeldtrunner> window;
};
