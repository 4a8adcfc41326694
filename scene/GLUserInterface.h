#pragma once
// Mouse look: while on, the cursor is hidden and held at the screen centre,
// and each sampled offset from the centre turns and pitches the navigated object.

class TGLNavigator;

// The host's cursor and screen, behind an interface so that tests can fake them.
class ICursorAccess {
public:
    virtual ~ICursorAccess() = default;
    virtual void GetCursorPos(int& x, int& y) = 0;
    virtual void SetCursorPos(int x, int y) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
};

class TGLUserInterface {
public:
    explicit TGLUserInterface(ICursorAccess* cursor = nullptr) : cursor_(cursor) {}

    ICursorAccess* Cursor() const { return cursor_; }
    void SetCursor(ICursorAccess* cursor) { cursor_ = cursor; }
    TGLNavigator* GLNavigator() const { return navigator_; }
    void SetGLNavigator(TGLNavigator* navigator) { navigator_ = navigator; }
    // When set, pitching goes to this navigator instead.
    TGLNavigator* GLVertNavigator() const { return vertNavigator_; }
    void SetGLVertNavigator(TGLNavigator* navigator) { vertNavigator_ = navigator; }
    float MouseSpeed() const { return mouseSpeed_; }
    void SetMouseSpeed(float speed) { mouseSpeed_ = speed; }
    bool InvertMouse() const { return invertMouse_; }
    void SetInvertMouse(bool invert) { invertMouse_ = invert; }

    bool MouseLookActive() const { return active_; }
    // Acts only when the state changes. On: the centre := (screen width div 2,
    // screen height div 2), the cursor moves there and is hidden. Off: the
    // cursor is shown again. Turning on without a cursor raises an Exception.
    void SetMouseLook(bool on);
    // While on: dx := MouseSpeed x (sampled x - centre x), dy := MouseSpeed x
    // (centre y - sampled y) (negated with InvertMouse); Turn(dx x 0.01) when
    // dx != 0, Pitch(dy x 0.01) when dy != 0; the cursor goes back to the centre
    // when the sample was elsewhere.
    void ApplyMouseLook();
    // While on: records the cursor position as the sample.
    void SampleCursor();

private:
    ICursorAccess* cursor_ = nullptr;
    TGLNavigator* navigator_ = nullptr;
    TGLNavigator* vertNavigator_ = nullptr;
    float mouseSpeed_ = 0;
    bool invertMouse_ = false;
    bool active_ = false;
    int centreX_ = 0, centreY_ = 0;
    int sampleX_ = 0, sampleY_ = 0;
};
