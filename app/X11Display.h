#pragma once
// What the program needs from the X display directly, beside the window
// framework: whether a display server answers before the framework starts
// (the framework aborts the process when its display cannot be opened), and a
// size limit the X server itself does not enforce.

#include <QAbstractNativeEventFilter>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QWidget;

// A connection to the X display name (as DISPLAY names it), open from
// construction to destruction when the display answers. The start-up check
// holds one until the framework has opened its own: an X server resets when
// its last client leaves (Xvfb does unless told otherwise), and a framework
// connecting just after a check had closed the only connection could meet
// the server in the middle of that reset and be refused.
class TX11Connection {
public:
    explicit TX11Connection(const std::string& name);
    ~TX11Connection();
    TX11Connection(const TX11Connection&) = delete;
    TX11Connection& operator=(const TX11Connection&) = delete;

    bool IsOpen() const { return display_ != nullptr; }

private:
    void* display_;  // Xlib's Display, kept out of this header (see X11Display.cpp)
};

// Keeps a shown top-level window within its maximum size on X11. Without a
// window manager nothing holds a window to its size hints: a tool may resize
// it to 32767 x 32767, and the OpenGL driver and the framework would then
// build the window's picture at that size, which takes gigabytes and minutes
// or fails inside the driver. A thread with a connection of its own takes the
// size back as soon as the server reports it, while the program may be busy
// drawing; the framework never sees the oversized window. The native windows
// inside it (the 3D view's) are held to the same size: the driver sizes its
// buffers by what the server says, before the framework hears of a resize.
// Works from construction to destruction, for the native windows the shown
// window has by then; needs the "xcb" platform.
class TX11SizeLimit : public QAbstractNativeEventFilter {
public:
    explicit TX11SizeLimit(QWidget& window);
    ~TX11SizeLimit() override;
    TX11SizeLimit(const TX11SizeLimit&) = delete;
    TX11SizeLimit& operator=(const TX11SizeLimit&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Watch();

    bool Watched(unsigned long windowId) const;

    QWidget& window_;
    std::vector<unsigned long> windowIds_;                      // the window's, then those of its native windows
    std::atomic<unsigned> largestWidth_{0}, largestHeight_{0};  // in device pixels
    void* display_ = nullptr;                                   // the thread's own connection
    int wakeUp_ = -1;                                           // eventfd that ends the thread
    std::thread watcher_;
};
