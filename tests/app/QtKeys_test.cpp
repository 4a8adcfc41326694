/*
 * Checks the translation of Qt key codes to virtual key codes: a letter gives its capital's
 * character code, and a key with no counterpart here, such as F1, gives 0.
 */
#include "app/QtKeys.h"

#include "game/Keyboard.h"

#include <gtest/gtest.h>

#include <Qt>

TEST(QtKeysTest, QtKeysMapToTheirVirtualKeys) {
    const struct {
        int qtKey;
        int virtualKey;
    } cases[] = {
        {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Up, VK_UP}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Right, VK_RIGHT},     {Qt::Key_F7, VK_F7}, {Qt::Key_F8, VK_F8},     {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL}, {Qt::Key_A, 'A'},    {Qt::Key_D, 'D'},        {Qt::Key_F1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey), c.virtualKey) << "Qt key " << c.qtKey;
}
