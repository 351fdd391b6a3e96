#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace keytrig::ui {

// What a window frame may add around a window's content, left for it wherever a window is
// fitted to its screen.
inline constexpr QSize kFrameAllowance{16, 60};

// The room a window's content has on its screen (the screen's available area, less the
// frame allowance); a window without a screen gets a 1280 x 800 one.
QRect ScreenRoom(const QWidget& window);

// Resizes a window to `wanted`, no larger than the room on its screen, and moves it into
// that room where it stood partly outside.
void FitToScreen(QWidget& window, QSize wanted);

// Places and sizes `window` (at most `wanted`) beside `beside`: on the first side (right,
// left, below, above) with room for all of it, else below or above, the taller one, where
// it keeps its whole width and at least half its height. Where neither is, it is fitted to
// the screen over `beside`, at the screen's top left.
void PlaceBeside(QWidget& window, const QWidget& beside, QSize wanted);

}  // namespace keytrig::ui
