/*
 * Puts the grid into a scroll area and paints the row labels beside it, taking each row's position
 * from the grid itself. Layout measures the label width from the font and reserves the left
 * margin, then PlaceLabels fits the label column into that margin and moves the Steps label to
 * where the grid stands. A resize or a vertical scroll needs only PlaceLabels, while a font change
 * runs Layout again.
 */
#include "keytrig/ui/editor/PatternGridView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "keytrig/resources/DialogTemplates.h"
#include "keytrig/ui/editor/PatternGrid.h"

namespace keytrig::ui {

namespace {
constexpr int kLabelGap = 5;  // between a label and its row's first cell

QString RowLabel(int row) {
    // The size is passed along because a string_view need not end in a null character.
    const std::string_view text = resources::KeySettingsRowLabel(row);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Each row's label, right-aligned level with the row, where the grid stands now.
class RowLabelColumn : public QWidget {
  public:
    RowLabelColumn(const PatternGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {}

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(palette().windowText().color());
        const int top = grid_.y();  // negative while the grid is scrolled down
        for (int row = 0; row < kEditorRows; ++row) {
            // In the grid's coordinates: with the grid scrolled down by 40, top is -40 and a row
            // at 100 is drawn at 60.
            const QRect cell = grid_.CellRect(row, 0);
            painter.drawText(QRect(0, top + cell.top(), width() - kLabelGap, cell.height()),
                             Qt::AlignRight | Qt::AlignVCenter, RowLabel(row));
        }
    }

  private:
    const PatternGrid& grid_;
};
}  // namespace

PatternGridView::PatternGridView(PatternGrid* grid, QWidget* parent)
    : QScrollArea(parent), grid_(grid) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(grid_);
    // A child of the area, not of the viewport, so scrolling across does not carry it along.
    labels_ = new RowLabelColumn(*grid_, this);
    stepsLabel_ = new QLabel(QStringLiteral("&Steps"), labels_);
    stepsLabel_->setBuddy(grid_);
    stepsLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Last, because it places both labels and so needs them to exist.
    Layout();
}

void PatternGridView::Layout() {
    const QFontMetrics metrics(font());
    labelWidth_ = metrics.horizontalAdvance(QStringLiteral("Steps"));
    for (int row = 0; row < kEditorRows; ++row) {
        labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(RowLabel(row)));
    }
    // One gap on each side: a widest label of 60 pixels gives a column of 70.
    labelWidth_ += 2 * kLabelGap;
    setViewportMargins(labelWidth_, 0, 0, 0);
    PlaceLabels();
}

void PatternGridView::PlaceLabels() {
    const QRect area = viewport()->geometry();
    labels_->setGeometry(area.left() - labelWidth_, area.top(), labelWidth_, area.height());
    const int headerBottom = grid_->CellRect(kStepOnRow, 0).top();
    // Relative to the label column, whose top is level with the viewport's, so the label scrolls
    // out of sight with the grid's header.
    stepsLabel_->setGeometry(0, grid_->y(), labelWidth_ - kLabelGap, headerBottom);
    // A vertical scroll leaves the column's geometry unchanged, so setGeometry alone would not
    // repaint the row labels.
    labels_->update();
}

// With room for a scroll bar beside the rows, so that a window too short for them still
// shows every step.
QSize PatternGridView::sizeHint() const {
    const int frame = 2 * frameWidth();
    return grid_->sizeHint() +
           QSize(labelWidth_ + frame + verticalScrollBar()->sizeHint().width(), frame);
}

void PatternGridView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    PlaceLabels();
}

void PatternGridView::scrollContentsBy(int dx, int dy) {
    // The base class moves the grid here; PlaceLabels must read its y() afterwards.
    QScrollArea::scrollContentsBy(dx, dy);
    if (dy != 0) {
        PlaceLabels();
    }
}

void PatternGridView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        Layout();
    }
}

}  // namespace keytrig::ui
