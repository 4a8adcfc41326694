#pragma once
// The mouse cursor and the screen through Qt: the cursor's global position,
// a blank override cursor for hiding it, and the primary screen's size.

#include "scene/GLUserInterface.h"

class TQtCursorAccess : public ICursorAccess {
public:
    ~TQtCursorAccess() override;

    void GetCursorPos(int& x, int& y) override;
    void SetCursorPos(int x, int y) override;
    void ShowCursor(bool show) override;
    int ScreenWidth() override;
    int ScreenHeight() override;

private:
    bool hidden_ = false;
};
