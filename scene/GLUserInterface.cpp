/*
 * Turns the cursor's offset from the screen centre into turning and pitching. SampleCursor stores
 * a position and ApplyMouseLook uses it, then recentres the cursor. The stored sample survives its
 * use, so take a new one before each apply.
 */
#include "scene/GLUserInterface.h"

#include "base/Exceptions.h"
#include "scene/GLNavigator.h"

void TGLUserInterface::SetMouseLook(bool on) {
    if (on == active_) return;
    if (!cursor_) throw Exception("Mouse look needs a cursor");
    if (on) {
        centreX_ = cursor_->ScreenWidth() / 2;
        centreY_ = cursor_->ScreenHeight() / 2;
        // Starting at the centre makes an apply before the first sample a zero offset.
        sampleX_ = centreX_;
        sampleY_ = centreY_;
        cursor_->SetCursorPos(centreX_, centreY_);
        cursor_->ShowCursor(false);
    } else {
        cursor_->ShowCursor(true);
    }
    active_ = on;
}

void TGLUserInterface::ApplyMouseLook() {
    if (!active_ || !cursor_) return;
    const float dx = mouseSpeed_ * static_cast<float>(sampleX_ - centreX_);
    // Screen y grows downwards, hence the swapped operands: centre 300, sample 290 and speed 2
    // give 20, so Pitch(0.2).
    float dy = mouseSpeed_ * static_cast<float>(centreY_ - sampleY_);
    if (invertMouse_) dy = -dy;
    if (dx != 0 && navigator_) navigator_->Turn(dx * 0.01f);
    if (dy != 0) {
        if (TGLNavigator* pitching = vertNavigator_ ? vertNavigator_ : navigator_) pitching->Pitch(dy * 0.01f);
    }
    if (sampleX_ != centreX_ || sampleY_ != centreY_) cursor_->SetCursorPos(centreX_, centreY_);
}

void TGLUserInterface::SampleCursor() {
    if (!active_ || !cursor_) return;
    cursor_->GetCursorPos(sampleX_, sampleY_);
}
