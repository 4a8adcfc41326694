/*
 * Forwards cursor and screen calls to Qt; hidden_ is the only state, and it lets the destructor
 * bring back a cursor left hidden.
 */
#include "app/QtCursorAccess.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

TQtCursorAccess::~TQtCursorAccess() {
    if (hidden_) ShowCursor(true);
}

void TQtCursorAccess::GetCursorPos(int& x, int& y) {
    const QPoint position = QCursor::pos();
    x = position.x();
    y = position.y();
}

void TQtCursorAccess::SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

void TQtCursorAccess::ShowCursor(bool show) {
    // Qt stacks override cursors, so a repeated hide would need as many restores; acting only on a
    // change keeps at most one pushed here.
    if (show == !hidden_) return;
    if (show) QGuiApplication::restoreOverrideCursor();
    else QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    hidden_ = !show;
}

int TQtCursorAccess::ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int TQtCursorAccess::ScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}
