#pragma once
// The window's menu bar: every command of the program in the usual order
// (File, Landscape, View, Help), each with a shortcut and a hint for the
// status bar. The actions are made here; what they do is connected by the
// window's workshop (Workshop.h).

#include <nlohmann/json.hpp>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

struct TWindowMenus {
    QMenuBar* Bar = nullptr;

    // File
    QAction* OpenCharacter = nullptr;
    QAction* OpenScenery = nullptr;
    QAction* OpenSkin = nullptr;
    QMenu* RecentFiles = nullptr;
    QAction* ExportLandscape = nullptr;
    QAction* ExportCharacter = nullptr;
    QAction* SaveHeights = nullptr;
    QAction* SaveScreenshot = nullptr;
    QAction* Quit = nullptr;
    // Landscape
    QAction* NewLandscape = nullptr;
    QAction* Regenerate = nullptr;
    QAction* LandCover = nullptr;  // checkable
    // View
    QAction* ThirdPerson = nullptr;  // checkable, one of the two views
    QAction* FirstPerson = nullptr;
    QAction* MouseLook = nullptr;   // checkable
    QAction* FullScreen = nullptr;  // checkable
    QAction* Animations = nullptr;
    // Help
    QAction* KeysAndMouse = nullptr;
    QAction* About = nullptr;
};

// Makes the menu bar (owned by parent) with every menu and action.
TWindowMenus CreateWindowMenus(QWidget* parent);

// Each menu with its actions and their shortcuts, as the report shows them:
// [{"menu": "File", "actions": [{"text": "Open character...", "shortcut": "Ctrl+O"}, ...]}, ...].
// Submenus are listed as actions with their own "actions".
nlohmann::json MenuReport(const QMenuBar& bar);
