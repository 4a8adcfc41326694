/*
 * Letters and digits are converted by their offset within a run of consecutive codes, so Qt::Key_C
 * gives 'A' + 2, which is 'C'; the other supported keys go through a switch.
 */
#include "app/QtKeys.h"

#include "game/Keyboard.h"

#include <Qt>

int VirtualKeyFromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_F7: return VK_F7;
        case Qt::Key_F8: return VK_F8;
        default: return 0;
    }
}
