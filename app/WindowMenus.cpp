/*
 * Builds the window's menu bar and describes such a bar as JSON. CreateWindowMenus makes the menus
 * from top to bottom through AddAction and hands back plain pointers to the actions, which Qt's
 * parent objects own. MenuReport takes nothing from that struct: it walks the actions the bar
 * holds at the moment of the call, descends through MenuActions and cleans each caption with
 * WithoutMnemonic. The report therefore follows later changes to captions, shortcuts or submenus.
 * No state is kept here between calls.
 */
#include "app/WindowMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// The shortcuts leave the keys the frame reads from the keyboard's state
// alone (arrows, Shift with them, A, D, F7 and F8 as the view keys, Esc):
// the program would see those held whatever the menu does with them.
QAction* AddAction(QMenu* menu, const QString& text, const QKeySequence& shortcut, const QString& hint,
                   bool checkable = false) {
    // The menu becomes the action's parent and deletes it, so callers keep the pointer without
    // owning it.
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut);
    action->setStatusTip(hint);
    // Set before anyone calls setChecked, which has no effect on an action that is not checkable.
    action->setCheckable(checkable);
    return action;
}

// Works on its own copy of the caption: "Open s&kin..." becomes "Open skin...", and "A && B"
// becomes "A & B".
QString WithoutMnemonic(QString text) {
    // "&&" shows one ampersand; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Doubled ampersands have to be parked under the placeholder by now, as this removes every
    // ampersand still in the text.
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Lists one menu in display order and calls itself for submenus. An entry has either "actions" or
// "shortcut" beside its "text", never both; a menu without actions gives an empty array, not null.
nlohmann::json MenuActions(const QMenu& menu) {
    nlohmann::json actions = nlohmann::json::array();
    for (const QAction* action : menu.actions()) {
        // Qt keeps separators in the same list as the commands, so they are dropped here.
        if (action->isSeparator()) continue;
        // The inner pair starts with a string, so the JSON library makes an object of it, not an
        // array.
        nlohmann::json entry = {{"text", WithoutMnemonic(action->text()).toStdString()}};
        if (const QMenu* submenu = action->menu()) {
            entry["actions"] = MenuActions(*submenu);
        } else {
            const QKeySequence shortcut = action->shortcut();
            // The key is present even without a shortcut, as null. PortableText gives the same
            // spelling on every platform and in every language, such as "Ctrl+Shift+O".
            entry["shortcut"] = shortcut.isEmpty()
                                    ? nlohmann::json(nullptr)
                                    : nlohmann::json(shortcut.toString(QKeySequence::PortableText).toStdString());
        }
        actions.push_back(entry);
    }
    return actions;
}

}  // namespace

// The order of the calls is the order in the menus and in the report. A new entry needs a shortcut
// no other action has, since Qt triggers neither of two that share one, and a mnemonic letter
// still free in its menu: "Export ch&aracter" takes the a because "Open &character" has the c.
TWindowMenus CreateWindowMenus(QWidget* parent) {
    TWindowMenus menus;
    menus.Bar = new QMenuBar(parent);

    QMenu* file = menus.Bar->addMenu(QStringLiteral("&File"));
    menus.OpenCharacter = AddAction(file, QStringLiteral("Open &character..."), QKeySequence(QStringLiteral("Ctrl+O")),
                                    QStringLiteral("Walk with a model of your own (MD2 or another model format)"));
    menus.OpenScenery =
        AddAction(file, QStringLiteral("Open &scenery..."), QKeySequence(QStringLiteral("Ctrl+Shift+O")),
                  QStringLiteral("Scatter a model of your own over the ground in place of the mushroom"));
    menus.OpenSkin = AddAction(file, QStringLiteral("Open s&kin..."), QKeySequence(QStringLiteral("Ctrl+I")),
                               QStringLiteral("Dress the character in a picture (JPEG, PNG, BMP, TGA or PCX)"));
    // The submenu starts out empty. Its hint goes on menuAction(), the action that stands for it
    // in the File menu.
    menus.RecentFiles = file->addMenu(QStringLiteral("&Recent files"));
    menus.RecentFiles->menuAction()->setStatusTip(QStringLiteral("Open one of the files opened lately again"));
    file->addSeparator();
    menus.ExportLandscape =
        AddAction(file, QStringLiteral("Export &landscape as glTF..."), QKeySequence(QStringLiteral("Ctrl+E")),
                  QStringLiteral("Write the landscape as drawn, at full resolution, as a glTF 2.0 file"));
    menus.ExportCharacter =
        AddAction(file, QStringLiteral("Export ch&aracter as glTF..."), QKeySequence(QStringLiteral("Ctrl+Shift+E")),
                  QStringLiteral("Write the character with its frames, animations and skin as a glTF 2.0 file"));
    menus.SaveHeights =
        AddAction(file, QStringLiteral("Save &heights as 16-bit PNG..."), QKeySequence(QStringLiteral("Ctrl+H")),
                  QStringLiteral("Write the landscape's heights as a 16-bit grey PNG picture"));
    menus.SaveScreenshot =
        AddAction(file, QStringLiteral("Save scree&nshot"), QKeySequence(Qt::Key_F12),
                  QStringLiteral("Save the 3D view as a PNG picture, named by date and time, in your pictures folder"));
    file->addSeparator();
    menus.Quit = AddAction(file, QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")),
                           QStringLiteral("End the program (Esc does the same)"));

    QMenu* landscape = menus.Bar->addMenu(QStringLiteral("&Landscape"));
    menus.NewLandscape = AddAction(landscape, QStringLiteral("&New..."), QKeySequence(QStringLiteral("Ctrl+N")),
                                   QStringLiteral("Build a landscape with settings of your choice"));
    menus.Regenerate =
        AddAction(landscape, QStringLiteral("&Regenerate with a new seed"), QKeySequence(QStringLiteral("Ctrl+R")),
                  QStringLiteral("Build the landscape again with the same settings and a random seed"));
    menus.LandCover = AddAction(landscape, QStringLiteral("&Land cover"), QKeySequence(QStringLiteral("Ctrl+L")),
                                QStringLiteral("Build the landscape again with or without its lit and shadowed "
                                               "ground textures"),
                                true);

    QMenu* view = menus.Bar->addMenu(QStringLiteral("&View"));
    menus.ThirdPerson = AddAction(view, QStringLiteral("&Third person"), QKeySequence(Qt::Key_F7),
                                  QStringLiteral("Look from behind the character"), true);
    menus.FirstPerson = AddAction(view, QStringLiteral("&First person"), QKeySequence(Qt::Key_F8),
                                  QStringLiteral("Look through the character's eyes"), true);
    // An action group is exclusive by default: checking one view unchecks the other. The menu owns
    // the group, so both go together.
    auto* views = new QActionGroup(view);
    views->addAction(menus.ThirdPerson);
    views->addAction(menus.FirstPerson);
    // Without a first choice neither view would be ticked until one was picked. Nothing is
    // connected to the action yet, so this only sets the mark.
    menus.ThirdPerson->setChecked(true);
    menus.MouseLook = AddAction(view, QStringLiteral("&Mouse look"), QKeySequence(QStringLiteral("Ctrl+M")),
                                QStringLiteral("Turn and look with the mouse (A switches it on, D off)"), true);
    menus.FullScreen = AddAction(view, QStringLiteral("F&ull screen"), QKeySequence(Qt::Key_F11),
                                 QStringLiteral("Show the window on the whole screen, or back as it was"), true);
    view->addSeparator();
    menus.Animations = AddAction(view, QStringLiteral("&Animations..."), QKeySequence(QStringLiteral("Ctrl+P")),
                                 QStringLiteral("Play one of the character's animations until you move"));

    QMenu* help = menus.Bar->addMenu(QStringLiteral("&Help"));
    menus.KeysAndMouse = AddAction(help, QStringLiteral("&Keys and mouse"), QKeySequence(Qt::Key_F1),
                                   QStringLiteral("What the keys and the mouse do"));
    menus.About = AddAction(help, QStringLiteral("&About"), QKeySequence(QStringLiteral("Shift+F1")),
                            QStringLiteral("The program's version, and the libraries it uses with their licences"));
    return menus;
}

// Entries of the bar that open no menu are left out.
nlohmann::json MenuReport(const QMenuBar& bar) {
    nlohmann::json menus = nlohmann::json::array();
    for (const QAction* action : bar.actions()) {
        if (const QMenu* menu = action->menu())
            menus.push_back({{"menu", WithoutMnemonic(menu->title()).toStdString()}, {"actions", MenuActions(*menu)}});
    }
    return menus;
}
