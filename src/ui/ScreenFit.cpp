/*
 * Sizes and places windows within the usable area of a screen. Both entry points cap the wanted
 * size to a room that Shrunk has reduced by the frame allowance, and let MovedInto pull the window
 * inside it. FitToScreen keeps the window near its present place, while PlaceBeside scores the
 * four sides of another window with Shown and takes the best.
 */
#include "keytrig/ui/ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace keytrig::ui {

namespace {
constexpr int kGap = 8;  // between two windows placed side by side

// QWidget::resize sets the size without the frame, so the allowance is taken off the right and
// bottom here, and the top-left corner stays usable for move.
QRect Shrunk(const QRect& area) {
    return area.adjusted(0, 0, -kFrameAllowance.width(), -kFrameAllowance.height());
}

// `place` moved, as little as it takes, to lie within `room` (its top-left corner at least).
QRect MovedInto(QRect place, const QRect& room) {
    // QRect::right() is left + width - 1, hence the + 1: in a room from 0 to 99, a place 30 wide
    // can start at 70 at most. The max keeps clamp's bounds in order when the place is wider than
    // the room, which then starts at the room's left edge.
    place.moveLeft(std::clamp(place.left(), room.left(),
                              std::max(room.left(), room.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), room.top(),
                             std::max(room.top(), room.bottom() - place.height() + 1)));
    return place;
}

// Gives the share of the wanted area that `size` covers: 400x300 out of 800x600 is 0.25. An empty
// size scores 0, so a side without room is never chosen, and the division never meets a zero.
double Shown(QSize size, QSize wanted) {
    if (size.isEmpty() || wanted.isEmpty()) {
        return 0;
    }
    return static_cast<double>(size.width()) * size.height() /
           (static_cast<double>(wanted.width()) * wanted.height());
}
}  // namespace

QRect ScreenRoom(const QWidget& window) {
    const QScreen* screen = window.screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    return Shrunk(available);
}

void FitToScreen(QWidget& window, QSize wanted) {
    const QRect room = ScreenRoom(window);
    // The minimum size is applied last and so wins over the room on a very small screen.
    const QSize size = wanted.boundedTo(room.size()).expandedTo(window.minimumSize());
    window.resize(size);
    // A window neither visible nor explicitly moved is only resized, leaving its first position to
    // the window system.
    if (window.isVisible() || window.testAttribute(Qt::WA_Moved)) {
        window.move(MovedInto(QRect(window.pos(), size), room).topLeft());
    }
}

void PlaceBeside(QWidget& window, const QWidget& beside, QSize wanted) {
    const QScreen* screen = beside.screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect other = beside.frameGeometry();
    // The order is right, left, below, above; the index tests in the loop depend on it, and a tie
    // goes to the earlier side. If the other window ends at 999 and the screen at 1919, the right
    // side starts at 1008 and is 912 wide.
    const QRect sides[] = {
        {other.right() + 1 + kGap, available.top(), available.right() - other.right() - kGap,
         available.height()},
        {available.left(), available.top(), other.left() - kGap - available.left(),
         available.height()},
        {available.left(), other.bottom() + 1 + kGap, available.width(),
         available.bottom() - other.bottom() - kGap},
        {available.left(), available.top(), available.width(),
         other.top() - kGap - available.top()},
    };
    QRect best;
    double bestShown = 0;
    for (int i = 0; i < 4; ++i) {
        const QRect room = Shrunk(sides[i]);
        const QSize size = wanted.boundedTo(room.size());
        if (Shown(size, wanted) > bestShown) {
            bestShown = Shown(size, wanted);
            // Level with the other window where it stands beside it, else below its left edge.
            const QPoint corner =
                i < 2 ? QPoint(room.left(), other.top()) : QPoint(other.left(), room.top());
            best = MovedInto(QRect(corner, size), room);
            // On the left side the window belongs next to the other one, so it is pushed to the
            // room's right edge.
            if (i == 1) {
                best.moveRight(room.right());
            }
        }
    }
    // When no side shows half of the wanted area, the window goes to the screen's top-left corner,
    // even if it covers the other one.
    if (bestShown < 0.5) {
        const QRect room = Shrunk(available);
        const QSize size = wanted.boundedTo(room.size());
        window.resize(size);
        window.move(MovedInto(QRect(room.topLeft(), size), room).topLeft());
        return;
    }
    window.resize(best.size());
    window.move(best.topLeft());
}

}  // namespace keytrig::ui
