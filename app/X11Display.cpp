/*
 * Tests whether an X server answers, and holds a window and its native inner windows to a maximum
 * size in device pixels. The limiter's constructor works out the limit and the window ids,
 * installs an event filter, then starts a thread running Watch on a second connection. Watch
 * shrinks oversized windows on the server, while nativeEventFilter hides the same size reports
 * from Qt. If the thread could not be started for want of a connection or eventfd, the filter
 * sends the shrinking request itself.
 */
#include "app/X11Display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>

// Xlib's macros (Bool, Status...) break Qt's headers: Xlib comes after them.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

TX11Connection::TX11Connection(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}

TX11Connection::~TX11Connection() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

TX11SizeLimit::TX11SizeLimit(QWidget& window) : window_(window) {
    const qreal ratio = window.windowHandle() ? window.windowHandle()->devicePixelRatio() : 1.0;
    // Rounds down and caps at 32767: at a ratio of 1.25 a maximum of 1001 becomes 1251, while a
    // huge "no limit" maximum becomes 32767.
    auto devicePixels = [ratio](int size) {
        return static_cast<unsigned>(std::min<qreal>(std::floor(size * ratio), 0x7FFF));
    };
    largestWidth_ = devicePixels(window.maximumWidth());
    largestHeight_ = devicePixels(window.maximumHeight());
    windowIds_.push_back(window.winId());
    // winId() would create a native window for an inner one that has none, so those without a
    // handle are passed over.
    for (const QWindow* inner : window.windowHandle()->findChildren<QWindow*>())
        if (inner->handle()) windowIds_.push_back(inner->winId());
    QCoreApplication::instance()->installNativeEventFilter(this);

    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return;
    Display* display = XOpenDisplay(DisplayString(x11->display()));
    if (!display) return;
    wakeUp_ = eventfd(0, EFD_CLOEXEC);
    if (wakeUp_ < 0) {
        XCloseDisplay(display);
        return;
    }
    for (const unsigned long id : windowIds_) XSelectInput(display, id, StructureNotifyMask);
    XFlush(display);
    display_ = display;
    // Started last, because Watch reads the connection, the eventfd and the window ids without a
    // lock; none of them changes while it runs.
    watcher_ = std::thread([this] { Watch(); });
}

TX11SizeLimit::~TX11SizeLimit() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeUp_, &one, sizeof one);
        // The thread uses both the connection and the eventfd, so it must have ended before either
        // is closed.
        watcher_.join();
    }
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    if (wakeUp_ >= 0) close(wakeUp_);
}

void TX11SizeLimit::Watch() {
    auto* display = static_cast<Display*>(display_);
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeUp_, POLLIN, 0}};
    while (true) {
        // Empties Xlib's own queue before sleeping: poll sees only the socket, so an event already
        // read from it would not wake the thread.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ConfigureNotify || !Watched(event.xconfigure.window)) continue;
            const unsigned width = static_cast<unsigned>(event.xconfigure.width);
            const unsigned height = static_cast<unsigned>(event.xconfigure.height);
            if (width <= largestWidth_ && height <= largestHeight_) continue;
            // Each side is limited by itself: with a limit of 1250 x 1000, a report of 32767 x 800
            // becomes 1250 x 800. The notification that follows is within the limit, so the
            // exchange ends there.
            XResizeWindow(display, event.xconfigure.window, std::min(width, largestWidth_.load()),
                          std::min(height, largestHeight_.load()));
            XFlush(display);
        }
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
        // The eventfd is never read, so it stays readable and a wake-up written before poll begins
        // still counts.
        if (waits[1].revents) return;
        if (waits[0].revents & (POLLERR | POLLHUP)) return;
    }
}

bool TX11SizeLimit::Watched(unsigned long windowId) const {
    return std::find(windowIds_.begin(), windowIds_.end(), windowId) != windowIds_.end();
}

bool TX11SizeLimit::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    // The framework's own view of the window: a size past the limit is one the
    // watching thread is taking back, so the framework never takes it on.
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, such as a window manager; masking it off
    // lets those count too.
    if ((event->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) return false;
    const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
    if (!Watched(configure->window)) return false;
    if (configure->width <= largestWidth_ && configure->height <= largestHeight_) return false;
    if (!watcher_.joinable()) {
        // No thread of its own: take the size back from here.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) return false;
        // The values must follow the order of the mask bits, width before height.
        const uint32_t size[] = {std::min<uint32_t>(configure->width, largestWidth_),
                                 std::min<uint32_t>(configure->height, largestHeight_)};
        xcb_configure_window(x11->connection(), configure->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        xcb_flush(x11->connection());
    }
    return true;
}
