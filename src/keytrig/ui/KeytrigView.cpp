/*
 * Paints the engine's state as rows of text and works out how much room those rows need. Painting
 * and measuring both take a fresh snapshot and walk the same draw list, so a change to how texts
 * are placed in OnDraw must be matched in ContentSize. Refresh is the call to make after a change:
 * it adjusts the minimum size first and then asks for a repaint, which reaches OnDraw through
 * paintEvent.
 */
#include "keytrig/ui/KeytrigView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>

#include "keytrig/ui/StatusSnapshot.h"
#include "keytrig/ui/StatusViewLayout.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::ui {

using namespace model;

namespace {
constexpr int kHintedKeyRows = 8;  // room for a few playing keys in a new window
}  // namespace

// Only a reference to the engine is kept, so the engine must outlive the view.
CKeytrigView::CKeytrigView(const engine::Engine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    setBackgroundRole(QPalette::Base);  // the platform's colour for a window's content
    setAutoFillBackground(true);        // the background is erased before every paint
}

void CKeytrigView::OnDraw(QPainter& painter, int width, const engine::Engine& engine) {
    // One snapshot serves the whole paint, so the band's height and the texts' rows agree even if
    // the model changes meanwhile.
    const StatusSnapshot snapshot = TakeStatusSnapshot(engine);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.height();
    painter.fillRect(0, 0, width, StatusBandRows(snapshot) * lineHeight, Qt::black);

    const int widestKey = metrics.horizontalAdvance(ToQString(kWidestKeyText));
    // Each text also fills its own background, so where two texts overlap, the one later in the
    // list covers the earlier.
    painter.setBackgroundMode(Qt::OpaqueMode);
    for (const StatusText& text : StatusViewDrawList(snapshot)) {
        const bool onBand = text.ink == StatusInk::WhiteOnBlack;
        painter.setBackground(onBand ? Qt::black : Qt::white);
        painter.setPen(onBand                               ? QColor(Qt::white)
                       : text.ink == StatusInk::HintOnWhite ? QColor(110, 110, 110)
                                                            : QColor(Qt::black));
        const int x = StatusColumnX(text.column, width, widestKey);
        // drawText takes the baseline, not the top, so the ascent is added to the top of the row.
        const int baseline = text.row * lineHeight + metrics.ascent();
        const QString label = ToQString(text.label);
        painter.drawText(x, baseline, label);
        if (!text.value.empty()) {
            painter.drawText(x + metrics.horizontalAdvance(label), baseline, ToQString(text.value));
        }
    }
}

// Turns the column positions round: from each text's width it finds the view width at which that
// text just fits.
QSize CKeytrigView::ContentSize() const {
    const StatusSnapshot snapshot = TakeStatusSnapshot(engine_);
    const QFontMetrics metrics = fontMetrics();
    const int widestKey = metrics.horizontalAdvance(ToQString(kWidestKeyText));
    int width = 0;
    // Starts from the band, so its empty rows count too.
    int rows = StatusBandRows(snapshot);
    for (const StatusText& text : StatusViewDrawList(snapshot)) {
        const int advance = metrics.horizontalAdvance(ToQString(text.label)) +
                            metrics.horizontalAdvance(ToQString(text.value));
        switch (text.column) {
            case StatusColumn::Left:
                width = std::max(width, advance);
                break;
            case StatusColumn::Right:  // at half the width
                // A right-hand text starts at width / 2, so one of 200 pixels needs a view of 400.
                width = std::max(width, 2 * advance);
                break;
            case StatusColumn::KeyTail:
                width = std::max(width, widestKey + advance);
                break;
        }
        rows = std::max(rows, text.row + 1);
    }
    return {width, rows * metrics.height()};
}

void CKeytrigView::Refresh() {
    const QSize content = ContentSize();
    // The minimum follows the content both ways, so it shrinks again when keys stop playing.
    if (minimumSize() != content) {
        setMinimumSize(content);
    }
    // Only schedules the paint; the model is read when paintEvent runs.
    update();
}

// Depends on the font alone, not on the engine's state: two columns, each wide enough for the
// missing-device line and four more characters, and 13 + 8 = 21 rows.
QSize CKeytrigView::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QString widest = QStringLiteral("DEVICE: ") + ToQString(kNoOutDeviceText);
    return {2 * (metrics.horizontalAdvance(widest) + metrics.averageCharWidth() * 4),
            (kFirstKeyRow + kHintedKeyRows) * metrics.height()};
}

void CKeytrigView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    OnDraw(painter, width(), engine_);
}

}  // namespace keytrig::ui
