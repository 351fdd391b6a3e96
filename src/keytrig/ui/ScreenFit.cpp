/*
 * Sizes and positions windows so that they stay on their screen. Both entry points start from the
 * screen's available area, take off an allowance for the window frame, limit the wanted size to
 * what is left and then move the window into it. FitToScreen corrects a window where it stands,
 * while PlaceBeside looks for free space around another window.
 */
#include "keytrig/ui/ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace keytrig::ui {

namespace {
constexpr int kGap = 8;  // between two windows placed side by side

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// Cuts only the right and bottom, since move() places the frame's corner and the content lies
// inside it: 1280 x 800 becomes 1264 x 740.
QRect Shrunk(const QRect& area) {
    return area.adjusted(0, 0, -kFrameAllowance.width(), -kFrameAllowance.height());
}

// `place` moved, as little as it takes, to lie within `room` (its top-left corner at least).
QRect MovedInto(QRect place, const QRect& room) {
    // QRect's right() is left + width - 1, hence the + 1: in a room from 0 to 1263 a place 400
    // wide may start at 864 at most. The max keeps clamp's upper bound from falling below its
    // lower one when the place is larger than the room.
    place.moveLeft(std::clamp(place.left(), room.left(),
                              std::max(room.left(), room.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), room.top(),
                             std::max(room.top(), room.bottom() - place.height() + 1)));
    return place;
}

}  // namespace

QRect ScreenRoom(const QWidget& window) {
    return Shrunk(AvailableArea(window));
}

void FitToScreen(QWidget& window, QSize wanted) {
    const QRect room = ScreenRoom(window);
    // The minimum size is applied last, so it wins over the room on a small screen.
    const QSize size = wanted.boundedTo(room.size()).expandedTo(window.minimumSize());
    window.resize(size);
    // A window neither shown nor moved yet has no position worth keeping, so placing it is left to
    // the platform.
    if (window.isVisible() || window.testAttribute(Qt::WA_Moved)) {
        window.move(MovedInto(QRect(window.pos(), size), room).topLeft());
    }
}

void PlaceBeside(QWidget& window, const QWidget& beside, QSize wanted) {
    // The screen is that of `beside`, so the new window opens there.
    const QRect available = AvailableArea(beside);
    const QRect other = beside.frameGeometry();
    struct Side {
        QRect room;
        QPoint corner;  // level with the other window beside it, below its left edge else
    };
    const auto side = [&](QRect area, bool across) {
        const QRect room = Shrunk(area);
        return Side{room,
                    across ? QPoint(room.left(), other.top()) : QPoint(other.left(), room.top())};
    };
    // The order is the order of preference, and the indexes are used below: 1 is left, 2 below and
    // 3 above. A side without space gets a width or height too small, even negative, and fails the
    // size tests.
    const Side sides[] = {
        side({other.right() + 1 + kGap, available.top(), available.right() - other.right() - kGap,
              available.height()},
             true),
        side({available.left(), available.top(), other.left() - kGap - available.left(),
              available.height()},
             true),
        side({available.left(), other.bottom() + 1 + kGap, available.width(),
              available.bottom() - other.bottom() - kGap},
             false),
        side({available.left(), available.top(), available.width(),
              other.top() - kGap - available.top()},
             false),
    };
    const Side* chosen = nullptr;
    for (const Side& s : sides) {
        if (s.room.width() >= wanted.width() && s.room.height() >= wanted.height()) {
            chosen = &s;
            break;
        }
    }
    // Runs only if no side held the full size. Below and above are 2 and 3, so 5 - i is the other
    // one: for a wanted height of 600 with 320 below and 400 above, below qualifies but above is
    // taken.
    for (int i = 2; chosen == nullptr && i < 4; ++i) {
        const Side& s = sides[i];
        if (s.room.width() >= wanted.width() && s.room.height() >= wanted.height() / 2) {
            const Side& opposite = sides[5 - i];
            chosen =
                opposite.room.width() >= wanted.width() && opposite.room.height() > s.room.height()
                    ? &opposite
                    : &s;
        }
    }
    if (chosen == nullptr) {
        const QRect room = Shrunk(available);
        const QSize size = wanted.boundedTo(room.size());
        window.resize(size);
        window.move(room.topLeft());
        return;
    }
    // Cuts the height when only the second search found a side.
    const QSize size = wanted.boundedTo(chosen->room.size());
    QRect place = MovedInto(QRect(chosen->corner, size), chosen->room);
    // The left side's corner is the screen's left edge, which could leave a wide gap between the
    // two windows.
    if (chosen == &sides[1]) {
        place.moveRight(chosen->room.right());  // against the other window's left edge
    }
    window.resize(size);
    window.move(place.topLeft());
}

}  // namespace keytrig::ui
