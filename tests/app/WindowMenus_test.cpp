// The menu bar: File, Landscape, View, Help in that order, every action with
// a shortcut and a status-bar hint, and no shortcut on a key the frames read
// from the keyboard's state.

#include "AppTestSupport.h"

#include "app/WindowMenus.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <map>
#include <set>

TEST(WindowMenusTest, EveryMenuInOrderAndEveryActionWithShortcutAndHint) {
    TestApplication();
    QWidget window;
    const TWindowMenus menus = CreateWindowMenus(&window);
    const nlohmann::json report = MenuReport(*menus.Bar);
    ASSERT_EQ(report.size(), 4u);
    const char* titles[] = {"File", "Landscape", "View", "Help"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(report[i]["menu"], titles[i]);

    // The shortcuts the issue of each command names.
    const std::map<std::string, std::string> named = {
        {"Open character...", "Ctrl+O"},
        {"Save screenshot", "F12"},
        {"Quit", "Ctrl+Q"},
        {"New...", "Ctrl+N"},
        {"Regenerate with a new seed", "Ctrl+R"},
        {"Third person", "F7"},
        {"First person", "F8"},
        {"Full screen", "F11"},
    };
    std::set<std::string> shortcuts;
    int found = 0;
    for (const QAction* action : menus.Bar->findChildren<QAction*>()) {
        if (action->isSeparator() || action->menu() || action->text().isEmpty()) continue;
        SCOPED_TRACE(action->text().toStdString());
        const std::string shortcut = action->shortcut().toString(QKeySequence::PortableText).toStdString();
        EXPECT_FALSE(shortcut.empty());
        EXPECT_FALSE(action->statusTip().isEmpty());
        EXPECT_TRUE(shortcuts.insert(shortcut).second) << "shortcut used twice: " << shortcut;
        // Held with Ctrl, these keys would also walk, switch mouse look or quit.
        for (const char* frameKey : {"A", "D", "Up", "Down", "Left", "Right", "Esc"}) {
            const QString key = QString::fromStdString(shortcut).section(QLatin1Char('+'), -1);
            EXPECT_NE(key.toStdString(), frameKey);
        }
    }
    for (const nlohmann::json& menu : report) {
        for (const nlohmann::json& action : menu["actions"]) {
            const auto wanted = named.find(action["text"]);
            if (wanted == named.end()) continue;
            ++found;
            EXPECT_EQ(action["shortcut"], wanted->second) << action["text"];
        }
    }
    EXPECT_EQ(found, static_cast<int>(named.size()));
}
