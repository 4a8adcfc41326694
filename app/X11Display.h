#pragma once
// What the program needs from the X display directly, beside the window
// framework: whether a display server answers before the framework starts
// (the framework aborts the process when its display cannot be opened), and a
// size limit the X server itself does not enforce.

#include <QAbstractNativeEventFilter>
#include <atomic>
#include <string>
#include <thread>

class QWidget;

// Opens and closes a connection to the X display name (as DISPLAY names it).
bool X11DisplayAnswers(const std::string& name);

// Keeps a shown top-level window within its maximum size on X11. Without a
// window manager nothing holds a window to its size hints: a tool may resize
// it to 32767 x 32767, and the OpenGL driver and the framework would then
// build the window's picture at that size, which takes gigabytes and minutes
// or fails inside the driver. A thread with a connection of its own takes the
// size back as soon as the server reports it, while the program may be busy
// drawing; the framework never sees the oversized window. Works from
// construction to destruction; needs the "xcb" platform.
class TX11SizeLimit : public QAbstractNativeEventFilter {
public:
    explicit TX11SizeLimit(QWidget& window);
    ~TX11SizeLimit() override;
    TX11SizeLimit(const TX11SizeLimit&) = delete;
    TX11SizeLimit& operator=(const TX11SizeLimit&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Watch();

    QWidget& window_;
    unsigned long windowId_ = 0;
    std::atomic<unsigned> largestWidth_{0}, largestHeight_{0};  // in device pixels
    void* display_ = nullptr;                                   // the thread's own connection
    int wakeUp_ = -1;                                           // eventfd that ends the thread
    std::thread watcher_;
};
