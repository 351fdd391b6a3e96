#pragma once

#include <QEvent>

class QWidget;

namespace keytrig::app {

// RequestRepaint for the main window. Any thread may ask, without waiting: the first
// request posts one event to the window and later ones merge into it until the window
// has taken it (RepaintRequestTaken). nullptr makes requests do nothing.
void SetRepaintTarget(QWidget* window);
QEvent::Type RepaintEventType();
// Called by the window when the event arrives, before it schedules the repaint.
void RepaintRequestTaken();
// The request itself, from any thread.
void PostRepaintRequest() noexcept;

}  // namespace keytrig::app
