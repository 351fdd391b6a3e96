#pragma once

#include <QEvent>

class QWidget;

namespace keytrig::app {

// Repaint requests for the main window. Any thread may ask, without waiting
// (PostRepaintRequest: the engine's tick does, through the frame's callbacks): the request
// raises a RepaintSignal, and a socket notifier on its descriptor sends the window one
// event of RepaintEventType on the window's thread; requests that come before it merge
// into it. nullptr makes requests reach no window. Returns false, with a message on
// standard error, when the signal's descriptor could not be made.
bool SetRepaintTarget(QWidget* window);
QEvent::Type RepaintEventType();
void PostRepaintRequest() noexcept;

}  // namespace keytrig::app
