// The X server's key state (run under xvfb-run): keys pressed with xdotool are
// seen whether or not a window of ours has the focus.

#include "AppTestSupport.h"

#include "app/X11Keyboard.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Each test gets its own keyboard. Presses go through a separate xdotool process to the server, so
// they don't depend on a focused window.
class X11KeyboardTest : public ::testing::Test {
protected:
    // The application must exist before platformName() can be asked. GTEST_SKIP returns from
    // SetUp, so keyboard_ stays null on a skipped run and the test body is not entered.
    void SetUp() override {
        TestApplication();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool_.isEmpty()) GTEST_SKIP() << "needs xdotool";
        keyboard_ = CreatePlatformKeyboard();
        ASSERT_NE(dynamic_cast<TX11Keyboard*>(keyboard_.get()), nullptr);
    }

    // An ASSERT in here only returns from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.start(xdotool_, arguments);
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    QString xdotool_;
    std::unique_ptr<TKeyboard> keyboard_;
};

}  // namespace

TEST_F(X11KeyboardTest, HeldKeysAreSeenByVirtualKeyCode) {
    const struct {
        const char* keySymbol;
        // The left and right Shift keys must both answer to VK_SHIFT, and both Control keys to
        // VK_CONTROL.
        int virtualKey;
    } cases[] = {{"Up", VK_UP},
                 {"Down", VK_DOWN},
                 {"Left", VK_LEFT},
                 {"Right", VK_RIGHT},
                 {"Escape", VK_ESCAPE},
                 {"F7", VK_F7},
                 {"F8", VK_F8},
                 {"Shift_L", VK_SHIFT},
                 {"Shift_R", VK_SHIFT},
                 {"Control_L", VK_CONTROL},
                 {"Control_R", VK_CONTROL}};
    for (const auto& c : cases) {
        EXPECT_FALSE(IsVirtualKeyDown(keyboard_->Snapshot(1), c.virtualKey)) << c.keySymbol;
        ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", c.keySymbol}));
        const TKeySnapshot held = keyboard_->Snapshot(2);
        EXPECT_TRUE(IsVirtualKeyDown(held, c.virtualKey)) << c.keySymbol;
        // One snapshot holds every key: nothing else is down.
        for (int other = 0; other < TKeySnapshot::kKeyCount; ++other)
            EXPECT_EQ(held.IsHeld(other), other == c.virtualKey) << c.keySymbol << " " << other;
        // The server keeps a key down after xdotool has exited. Without this release the next case
        // would find two keys held and fail its check that nothing else is down.
        ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", c.keySymbol}));
        EXPECT_FALSE(IsVirtualKeyDown(keyboard_->Snapshot(3), c.virtualKey)) << c.keySymbol;
    }
}

TEST_F(X11KeyboardTest, CharacterKeysAreFoundThroughTheLayoutWhateverTheCase) {
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "a"}));
    const TKeySnapshot held = keyboard_->Snapshot(1);
    EXPECT_TRUE(IsCharKeyDown(held, 'A'));
    EXPECT_TRUE(IsCharKeyDown(held, 'a'));
    EXPECT_FALSE(IsCharKeyDown(held, 'D'));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "a"}));
    const TKeySnapshot released = keyboard_->Snapshot(2);
    EXPECT_FALSE(IsCharKeyDown(released, 'A'));
    // A control character must simply read as not held.
    EXPECT_FALSE(IsCharKeyDown(released, '\x01'));
}
