/*
 * Draws one key's 64 steps as a grid of rows and turns mouse and keyboard input into edits of the
 * engine's model. An edit follows one path: history_.Begin(), then one or more calls of Write(),
 * then Record(), which commits them under one name and emits Edited. A painted stroke holds that
 * sequence open from press to release, and a typed number from its first digit until
 * FinishTyping(), so each becomes one undo item. Commands act on Target(), the selection or else
 * the cursor's cell. Painting reads the model directly, with sizes, number texts and run labels
 * prepared in advance by Layout() and RunLabel().
 */
#include "keytrig/ui/editor/PatternGrid.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/resources/DialogTemplates.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;

namespace {
constexpr int kTypingMs = 1000;       // a pause this long ends a typed value
constexpr int kBarSteps = 16;         // the grid's bar lines
constexpr double kNumberScale = 0.8;  // the cells' numbers, against the window's font

const QColor kBackground(250, 250, 250);
const QColor kOutsideRange(218, 218, 218);
const QColor kBar(70, 120, 205);
const QColor kBarOutside(150, 160, 180);
const QColor kStepOn(40, 155, 70);
const QColor kUnsent(228, 222, 208);  // a value the tick does not send: struck through
const QColor kUnsentStroke(170, 160, 140);
const QColor kStoredOutOfRange(210, 30, 30);
// This colour and kSelection have an alpha well below 255, because they are laid over cells
// already painted and the values must stay readable beneath them.
const QColor kPlayhead(255, 190, 0, 95);
const QColor kSelection(0, 110, 215, 60);
const QColor kStartMark(30, 150, 60);
const QColor kEndMark(200, 50, 40);

// Both ends count: rows 2 to 4 are 3 rows, and a single cell gives 1.
int RowCountBetween(const GridRect& rect) {
    return rect.lastRow - rect.firstRow + 1;
}
}  // namespace

PatternGrid::PatternGrid(Engine& engine, EditHistory& history, QWidget* parent)
    : QWidget(parent), engine_(engine), history_(history) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt then erases nothing before a paint, so paintEvent has to cover every pixel of the dirty
    // area itself, the margins around the grid included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each digit restarts the timer. It fires once, after the last digit, and ends the value that
    // was being typed.
    typingTimer_.setSingleShot(true);
    connect(&typingTimer_, &QTimer::timeout, this, [this] { FinishTyping(); });
    Layout();
}

// Derives all sizes from the widget's font, so it has to run again whenever the font changes.
// numberFont_ is set first because the cell width, the prepared numbers and the run labels all
// depend on it.
void PatternGrid::Layout() {
    const QFontMetrics metrics(font());
    headerHeight_ = metrics.height() + 10;
    numberFont_ = font();
    // A font set in pixels reports a point size of -1, so it is scaled by its pixel size instead:
    // 12 pixels become 9 (9.6 cut off), and never fewer than 6.
    if (font().pointSizeF() > 0) {
        numberFont_.setPointSizeF(font().pointSizeF() * kNumberScale);
    } else {
        numberFont_.setPixelSize(std::max(6, static_cast<int>(font().pixelSize() * kNumberScale)));
    }
    // "127" as wide as a cell's bar: 64 steps fit across a screen 1,600 pixels wide.
    cellWidth_ =
        std::max(18, QFontMetrics(numberFont_).horizontalAdvance(QStringLiteral("127")) + 3);
    // The run labels were shortened for the old font and cell width, so they are dropped here and
    // laid out again when next drawn. The numbers are rebuilt at once, and an entry's index is the
    // number it shows.
    numbers_.clear();
    runLabels_.clear();
    for (int n = 0; n <= 127; ++n) {
        QStaticText text(QString::number(n));
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), numberFont_);
        numbers_.push_back(text);
    }
    numberHeight_ = QFontMetrics(numberFont_).height();
    stepOnHeight_ = metrics.height() + 6;
    laneHeight_ = metrics.height() * 2 + 4;
    updateGeometry();
}

// The extra pixel each way is for the closing grid lines at the right and bottom edges. The first
// row has its own lower height, hence kEditorRows - 1 lanes.
QSize PatternGrid::sizeHint() const {
    return {kStepCount * cellWidth_ + 1,
            headerHeight_ + stepOnHeight_ + (kEditorRows - 1) * laneHeight_ + 1};
}

void PatternGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        Layout();
    }
    QWidget::changeEvent(event);
}

// The inverse of CellAt(): row kStepOnRow lies right under the header at its own height, and the
// others follow as lanes of equal height, so row 3 starts two lanes below row 1.
QRect PatternGrid::CellRect(int row, int step) const {
    const int x = step * cellWidth_;
    if (row == kStepOnRow) {
        return {x, headerHeight_, cellWidth_, stepOnHeight_};
    }
    return {x, headerHeight_ + stepOnHeight_ + (row - 1) * laneHeight_, cellWidth_, laneHeight_};
}

QRect PatternGrid::ColumnRect(int step) const {
    return {step * cellWidth_, 0, cellWidth_, height()};
}

// Clamps instead of failing, so a stroke dragged past either side of the grid goes on at step 0 or
// step 63.
int PatternGrid::StepAtX(int x) const {
    return std::clamp(x / std::max(1, cellWidth_), 0, kStepCount - 1);
}

// Returns the step as x and the row as y, or (-1, -1) outside the cells; callers test y. Negative
// points are turned away before dividing, since integer division rounds toward zero and x = -5
// would otherwise land in step 0.
QPoint PatternGrid::CellAt(QPoint point) const {
    if (point.x() < 0 || point.y() < headerHeight_) {
        return {-1, -1};
    }
    const int step = point.x() / cellWidth_;
    int row;
    if (point.y() < headerHeight_ + stepOnHeight_) {
        row = kStepOnRow;
    } else {
        row = 1 + (point.y() - headerHeight_ - stepOnHeight_) / laneHeight_;
    }
    if (step >= kStepCount || row >= kEditorRows) {
        return {-1, -1};
    }
    return {step, row};
}

// Turns a height within the row's lane into a value, matching the bars paintEvent draws: both use
// the cell's height less 3 pixels. In a lane 36 pixels high, a point 1 pixel below the cell's top
// gives 33 / 33, the row's maximum, and one 1 pixel above its bottom line gives 0. A point above
// or below the lane gives a fraction outside 0 to 1, which ClampToRow brings back into the row.
int32_t PatternGrid::ValueAtY(int row, int y) const {
    const QRect cell = CellRect(row, 0);
    const double lane = std::max(1, cell.height() - 3);
    const double fraction = (cell.bottom() - 1 - y) / lane;
    return ClampToRow(row, std::lround(fraction * RowMax(row)));
}

void PatternGrid::SetKey(int key) {
    if (!IsKey(key) || key == key_) {
        return;
    }
    // A value still being typed belongs to the old key, so it is recorded before key_ changes.
    FinishTyping();
    key_ = key;
    // Forgets the old key's playhead so that RefreshPlayhead looks up the new key's from a clean
    // start; the full update() repaints both columns anyway.
    playhead_ = -1;
    RefreshPlayhead();
    update();
}

// Out of range positions stop at the grid's edge, so the arrow keys can pass cursorStep_ - 1 or +
// 1 unchecked. End any typing before calling this: FinishTyping() names its undo item after the
// cursor's cell.
void PatternGrid::SetCursor(int row, int step) {
    cursorRow_ = std::clamp(row, 0, kEditorRows - 1);
    cursorStep_ = std::clamp(step, 0, kStepCount - 1);
    update();
    emit CursorMoved(CellRect(cursorRow_, cursorStep_));
}

// Expects first <= last for rows and steps alike, because the commands loop from first to last and
// a reversed rectangle would yield no cells. StrokeTo() sorts the ends before it calls this.
void PatternGrid::SetSelection(const std::optional<GridRect>& selection) {
    selection_ = selection;
    update();
}

// What a command acts on: the selection if there is one, else the cursor's cell as a one-cell
// rectangle, so the commands need no separate case for it.
GridRect PatternGrid::Target() const {
    if (selection_.has_value()) {
        return *selection_;
    }
    return {cursorRow_, cursorRow_, cursorStep_, cursorStep_};
}

// Reads the key's play state without the lock, each field once, as the status view does.
void PatternGrid::RefreshPlayhead() {
    const PatternSettings& settings = engine_.model.patternSettings;
    const int step = LastDueStep(engine_.model.keySettings[key_], settings.startStep,
                                 settings.endStep, settings.patternMode);
    // Called again and again while playing, so an unchanged step costs no repaint, and a changed
    // one repaints just the column left and the column entered.
    if (step == playhead_) {
        return;
    }
    if (playhead_ >= 0) {
        update(ColumnRect(playhead_));
    }
    playhead_ = IsStep(step) ? step : -1;
    if (playhead_ >= 0) {
        update(ColumnRect(playhead_));
    }
}

std::string PatternGrid::RowName(int row) const {
    return std::string(resources::KeySettingsRowLabel(row));
}

// Steps are counted from 0 in the code and from 1 in texts: 2 and 5 give "Steps 3–6", 2 and 2 give
// "Step 3". The ends may come in either order.
std::string PatternGrid::StepsText(int firstStep, int lastStep) const {
    if (firstStep == lastStep) {
        return "Step " + std::to_string(firstStep + 1);
    }
    return "Steps " + std::to_string(std::min(firstStep, lastStep) + 1) + "\u2013" +
           std::to_string(std::max(firstStep, lastStep) + 1);
}

// Puts the whole list of cells into the model in one edit between passes, so no pass falls between
// two of its cells. Values are clamped to their row here, and callers may hand the same number to
// rows with different ranges. It records nothing itself: call it after history_.Begin() and before
// Record().
void PatternGrid::Write(const std::vector<Cell>& cells) {
    KeySetting& key = engine_.model.keySettings[key_];
    engine_.EditBetweenPasses([&] {
        for (const Cell& cell : cells) {
            key.steps[ParamOfRow(cell.row)][cell.step] = ClampToRow(cell.row, cell.value);
        }
    });
    update();
}

// Closes the edit opened by history_.Begin(). Edited goes out only when Commit() reports true, so
// listeners hear nothing of an edit the history did not take.
void PatternGrid::Record(const std::string& name) {
    if (history_.Commit(name)) {
        emit Edited();
    }
}

void PatternGrid::SetTargetTo(int32_t value) {
    // Records a half-typed value under its own name first; otherwise the Begin() below would come
    // in the middle of that edit. The other commands on the target start the same way.
    FinishTyping();
    const GridRect target = Target();
    std::vector<Cell> cells;
    for (int row = target.firstRow; row <= target.lastRow; ++row) {
        for (int step = target.firstStep; step <= target.lastStep; ++step) {
            cells.push_back({row, step, value});
        }
    }
    history_.Begin();
    Write(cells);
    // One row is named in the undo text; several rows become "Cells", as in "Set Cells, Steps
    // 3–6".
    Record("Set " + (RowCountBetween(target) == 1 ? RowName(target.firstRow) : "Cells") + ", " +
           StepsText(target.firstStep, target.lastStep));
}

void PatternGrid::SetTargetToDefault() {
    FinishTyping();
    const GridRect target = Target();
    std::vector<Cell> cells;
    for (int row = target.firstRow; row <= target.lastRow; ++row) {
        for (int step = target.firstStep; step <= target.lastStep; ++step) {
            cells.push_back({row, step, RowDefault(row)});
        }
    }
    history_.Begin();
    Write(cells);
    Record("Set to Default, " + StepsText(target.firstStep, target.lastStep));
}

// The same seed, bounds and target draw the same values again. One generator runs on through all
// rows, so rows with equal ranges still get different draws.
void PatternGrid::RandomizeTarget(int32_t lowest, int32_t highest, uint32_t seed) {
    FinishTyping();
    const GridRect target = Target();
    std::mt19937 draws(seed);
    std::vector<Cell> cells;
    for (int row = target.firstRow; row <= target.lastRow; ++row) {
        // The bounds may come in either order, but the distribution needs low <= high, so they are
        // sorted. They are also clamped for each row: 0 to 500 in a row that ends at 127 draws
        // from 0 to 127, rather than piling the larger draws up at 127.
        const int32_t low = ClampToRow(row, std::min(lowest, highest));
        const int32_t high = ClampToRow(row, std::max(lowest, highest));
        std::uniform_int_distribution<int32_t> value(low, high);
        for (int step = target.firstStep; step <= target.lastStep; ++step) {
            cells.push_back({row, step, value(draws)});
        }
    }
    history_.Begin();
    Write(cells);
    Record("Random Values, " + StepsText(target.firstStep, target.lastStep));
}

// Each row keeps its own first value. All values are read into the list before Write() changes
// anything, and the first step itself is left out since it already holds the value. On a target
// one step wide the list is therefore empty.
void PatternGrid::CopyFirstStepAcross() {
    FinishTyping();
    const GridRect target = Target();
    const KeySetting& key = engine_.model.keySettings[key_];
    std::vector<Cell> cells;
    for (int row = target.firstRow; row <= target.lastRow; ++row) {
        const int32_t first = key.steps[ParamOfRow(row)][target.firstStep];
        for (int step = target.firstStep + 1; step <= target.lastStep; ++step) {
            cells.push_back({row, step, first});
        }
    }
    history_.Begin();
    Write(cells);
    Record("Copy First Step Across, " + StepsText(target.firstStep, target.lastStep));
}

// Places the block with its left edge at the cursor's step, and its top at the cursor's row or at
// the row it was copied from. What would pass the last row or step is cut off: 8 steps pasted at
// step index 60 fill 60 to 63.
void PatternGrid::PasteCells(const CellBlock& block, bool atCursorRow) {
    FinishTyping();
    const int firstRow = atCursorRow ? cursorRow_ : block.firstRow;
    std::vector<Cell> cells;
    int lastStep = cursorStep_;
    for (int r = 0; r < block.rows && firstRow + r < kEditorRows; ++r) {
        for (int s = 0; s < block.steps && cursorStep_ + s < kStepCount; ++s) {
            // A gap in the block leaves the cell under it as it is, and does not extend the range
            // named in the undo text.
            if (block.At(r, s) != kNoCell) {
                cells.push_back({firstRow + r, cursorStep_ + s, block.At(r, s)});
                lastStep = std::max(lastStep, cursorStep_ + s);
            }
        }
    }
    // Returning before Begin() keeps a paste that would write nothing from opening an edit.
    if (cells.empty()) {
        return;
    }
    history_.Begin();
    Write(cells);
    Record("Paste, " + StepsText(cursorStep_, lastStep));
}

// Anything other than 1 counts as off and becomes 1. It does not end typing itself; keyPressEvent
// does that before calling it.
void PatternGrid::ToggleStep(int step) {
    const int32_t now = engine_.model.keySettings[key_].steps[ParamOfRow(kStepOnRow)][step];
    history_.Begin();
    Write({{kStepOnRow, step, now == 1 ? 0 : 1}});
    Record("Toggle Step ON/OFF, " + StepsText(step, step));
}

void PatternGrid::ChangeCursorValue(int delta) {
    FinishTyping();
    const int32_t now = engine_.model.keySettings[key_].steps[ParamOfRow(cursorRow_)][cursorStep_];
    history_.Begin();
    // The sum is made in 64 bits, so a stored value near the limits of int32_t cannot overflow
    // before it is clamped.
    Write({{cursorRow_, cursorStep_, ClampToRow(cursorRow_, static_cast<int64_t>(now) + delta)}});
    Record("Change " + RowName(cursorRow_) + ", " + StepsText(cursorStep_, cursorStep_));
}

// Each digit is written at once, so the value is heard and seen while it grows. In a row with
// maximum 127, "6" writes 6 and waits, "64" writes 64 and waits, and a third digit gives 641,
// which is clamped to 127 and ends the typing. This length limit also keeps the text short enough
// for stoll.
void PatternGrid::TypeDigit(int digit) {
    // Only the first digit opens an edit; the later ones join it, so undo takes back the whole
    // number.
    if (typed_.empty()) {
        history_.Begin();
    }
    typed_ += static_cast<char>('0' + digit);
    const int64_t value = std::stoll(typed_);
    Write({{cursorRow_, cursorStep_, ClampToRow(cursorRow_, value)}});
    // As many digits as the row's largest value has: the value is complete.
    if (typed_.size() >= std::to_string(RowMax(cursorRow_)).size()) {
        FinishTyping();
    } else {
        typingTimer_.start(kTypingMs);
    }
}

// Does nothing when no digit is pending, so any action may call it first. It has to come before
// the cursor moves, as the undo text names the cursor's row and step.
void PatternGrid::FinishTyping() {
    typingTimer_.stop();
    if (typed_.empty()) {
        return;
    }
    // Cleared before Record(), which emits Edited: a receiver that leads back here then finds
    // nothing left to finish.
    typed_.clear();
    Record("Type " + RowName(cursorRow_) + ", " + StepsText(cursorStep_, cursorStep_));
}

void PatternGrid::focusOutEvent(QFocusEvent* event) {
    FinishTyping();
    // The base class asks for a repaint on a focus change, which the cursor's frame needs, as its
    // colour depends on the focus.
    QWidget::focusOutEvent(event);
}

// With a click, Qt delivers the focus before the mouse press. The flag carries the reason over to
// mousePressEvent, which uses it up.
void PatternGrid::focusInEvent(QFocusEvent* event) {
    focusedByClick_ = event->reason() == Qt::MouseFocusReason;
    QWidget::focusInEvent(event);
}

// A cell's value, named where the row's values have names, on hover.
bool PatternGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint cell = CellAt(help->pos());
        if (cell.y() < 0) {
            QToolTip::hideText();
            // An ignored tooltip event with true returned is Qt's way to say that there is no tip
            // at this point.
            event->ignore();
            return true;
        }
        const int row = cell.y();
        const int32_t value = engine_.model.keySettings[key_].steps[ParamOfRow(row)][cell.x()];
        QString text =
            QString::fromStdString(RowName(row) + ", " + StepsText(cell.x(), cell.x()) + ": ");
        const std::span<const std::string_view> names = ValueNames(row);
        // Only values with an entry in the row's list get a name. Others, such as a stored value
        // out of range or one in a row without names, show as plain numbers.
        if (value >= 0 && static_cast<std::size_t>(value) < names.size()) {
            const std::string_view name = names[static_cast<std::size_t>(value)];
            text += QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                    QStringLiteral(" (%1)").arg(value);
        } else {
            text += QString::number(value);
        }
        // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell, so it
        // cannot stay up over a neighbour with another value.
        QToolTip::showText(help->globalPos(), text, this, CellRect(row, cell.x()));
        return true;
    }
    return QWidget::event(event);
}

void PatternGrid::keyPressEvent(QKeyEvent* event) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int amount = shift ? 10 : 1;
    const int key = event->key();
    // Digits are handled before FinishTyping(), or each would start a new value. With Ctrl held
    // they are not typed and go on to the base class, so shortcuts can use them.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && (event->modifiers() & Qt::ControlModifier) == 0) {
        TypeDigit(key - Qt::Key_0);
        return;
    }
    FinishTyping();
    switch (key) {
        case Qt::Key_Left:
            SetCursor(cursorRow_, cursorStep_ - 1);
            break;
        case Qt::Key_Right:
            SetCursor(cursorRow_, cursorStep_ + 1);
            break;
        case Qt::Key_Up:
            SetCursor(cursorRow_ - 1, cursorStep_);
            break;
        case Qt::Key_Down:
            SetCursor(cursorRow_ + 1, cursorStep_);
            break;
        case Qt::Key_Home:
            SetCursor(cursorRow_, 0);
            break;
        case Qt::Key_End:
            SetCursor(cursorRow_, kStepCount - 1);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_Plus:
        case Qt::Key_Equal:  // the key that carries "+" on many layouts
            ChangeCursorValue(amount);
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Minus:
        // Shift with the minus key gives an underscore on many layouts; with Shift held, amount is
        // 10.
        case Qt::Key_Underscore:
            ChangeCursorValue(-amount);
            break;
        case Qt::Key_Space:
            ToggleStep(cursorStep_);
            break;
        case Qt::Key_Escape:
            SetSelection(std::nullopt);
            break;
        default:
            // The base class ignores keys it does not use, which lets them travel on to the parent
            // widget.
            QWidget::keyPressEvent(event);
            return;
    }
}

void PatternGrid::mousePressEvent(QMouseEvent* event) {
    // Read and reset on any button, so the flag holds for one press only and the next click edits
    // as usual.
    const bool focusOnly = std::exchange(focusedByClick_, false);
    const QPoint cell = CellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || cell.y() < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    FinishTyping();
    const int step = cell.x();
    const int row = cell.y();
    SetCursor(row, step);
    if (focusOnly) {
        return;  // the click that brought the focus here only places the cursor
    }
    // Selecting changes no values, so it starts no history edit; mouseReleaseEvent relies on this
    // and leaves without recording.
    if ((event->modifiers() & Qt::ShiftModifier) != 0) {
        stroke_ = Stroke::Select;
        selectionRow_ = row;
        selectionStep_ = step;
        SetSelection(GridRect{row, row, step, step});
        return;
    }
    SetSelection(std::nullopt);
    // Opens the edit that mouseReleaseEvent records, which makes the whole stroke one undo item
    // however many times Write() runs in between.
    history_.Begin();
    strokeRow_ = row;
    strokeStep_ = step;
    strokeFirst_ = strokeLast_ = step;
    if (row == kStepOnRow) {
        stroke_ = Stroke::StepOn;
        const int32_t now = engine_.model.keySettings[key_].steps[ParamOfRow(row)][step];
        // Decided once at the press and kept for the stroke: starting on a step that is on turns
        // off every step dragged over, whatever each held before.
        strokeValue_ = now == 1 ? 0 : 1;
    } else {
        stroke_ = Stroke::Paint;
        strokeValue_ = ValueAtY(row, event->position().toPoint().y());
    }
    Write({{row, step, strokeValue_}});
}

// Carries the stroke on to the given point; called for each move and once more at the release. The
// kind of stroke comes from stroke_, so that must still be set.
void PatternGrid::StrokeTo(QPoint point) {
    const int step = StepAtX(point.x());
    if (stroke_ == Stroke::Select) {
        // Moving the point up to the left edge and below the header first makes a drag over the
        // header select from the top row, where CellAt() would otherwise report no cell.
        const QPoint cell = CellAt({std::max(point.x(), 0), std::max(point.y(), headerHeight_)});
        const int row = cell.y() < 0 ? kEditorRows - 1 : cell.y();
        SetSelection(GridRect{std::min(row, selectionRow_), std::max(row, selectionRow_),
                              std::min(step, selectionStep_), std::max(step, selectionStep_)});
        SetCursor(row, step);
        return;
    }
    const int32_t value =
        stroke_ == Stroke::StepOn ? strokeValue_ : ValueAtY(strokeRow_, point.y());
    if (step == strokeStep_ && value == strokeValue_) {
        return;
    }
    std::vector<Cell> cells;
    // A fast mouse skips steps between two events, so the stretch from the last point to this one
    // is handed over, not just the new step.
    FillStroke(strokeStep_, strokeValue_, step, value, [&](int s, int32_t v) {
        cells.push_back({strokeRow_, s, v});
    });
    Write(cells);
    strokeStep_ = step;
    if (stroke_ == Stroke::Paint) {
        strokeValue_ = value;
    }
    strokeFirst_ = std::min(strokeFirst_, step);
    strokeLast_ = std::max(strokeLast_, step);
    // Set directly, so CursorMoved is not emitted during a stroke; Write() has already asked for
    // the repaint.
    cursorStep_ = step;
}

void PatternGrid::mouseMoveEvent(QMouseEvent* event) {
    if (stroke_ != Stroke::None) {
        StrokeTo(event->position().toPoint());
    }
}

void PatternGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || stroke_ == Stroke::None) {
        return;
    }
    // Takes in the last movement before stroke_ is reset, since StrokeTo() depends on it. The
    // reset in turn precedes Record(), so receivers of Edited find no stroke under way.
    StrokeTo(event->position().toPoint());
    const Stroke stroke = std::exchange(stroke_, Stroke::None);
    if (stroke == Stroke::Select) {
        return;
    }
    const std::string steps = StepsText(strokeFirst_, strokeLast_);
    if (stroke == Stroke::StepOn) {
        Record((strokeFirst_ == strokeLast_ ? "Toggle Step ON/OFF, " : "Paint Step ON/OFF, ") +
               steps);
    } else {
        Record("Paint " + RowName(strokeRow_) + ", " + steps);
    }
}

void PatternGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint cell = CellAt(event->pos());
    if (cell.y() < 0) {
        return;
    }
    FinishTyping();
    // A click inside the selection keeps it, so the menu acts on all of it. Elsewhere the
    // selection is dropped and the cursor moves, which makes the clicked cell the target.
    if (!selection_.has_value() || !selection_->Contains(cell.y(), cell.x())) {
        SetSelection(std::nullopt);
        SetCursor(cell.y(), cell.x());
    }
    QMenu menu(this);
    // Receivers have to fill the menu during this signal, because exec() shows it right after. The
    // menu lives on the stack and is gone when this method returns.
    emit ContextMenuWanted(&menu);
    menu.exec(event->globalPos());
}

// Numbers from 0 to 127 use the texts laid out in Layout(), which is cheaper than laying out each
// one at every repaint. Others, such as a stored value out of range, are drawn afresh. Set
// numberFont_ on the painter first: both ways draw with the painter's font.
void PatternGrid::DrawNumber(QPainter& painter, const QRect& cell, int32_t value) {
    if (value >= 0 && value < static_cast<int32_t>(numbers_.size())) {
        const QStaticText& text = numbers_[static_cast<std::size_t>(value)];
        const int x = cell.left() + (cell.width() - static_cast<int>(text.size().width())) / 2;
        painter.drawStaticText(x, cell.top() + 1, text);
        return;
    }
    painter.drawText(cell.adjusted(1, 1, -1, 0), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(value));
}

// A run of steps with one value (stored in range) as one chip, its name written across
// the run's part of each bar (so that it is in sight wherever the grid is scrolled to),
// shortened to fit; the steps outside the range and those not sent as the cells show them.
// Laid out once for each name and width of run in cells: a repaint shortens none anew.
const QStaticText& PatternGrid::RunLabel(int row, int32_t value, int cells) {
    // Packs row, value and width into one number without clashes, as value stays below 128 and
    // cells is at most kBarSteps. Parameter 2, value 5 and 16 cells give (2 * 128 + 5) * 17 + 16 =
    // 4453.
    const int key = (ParamOfRow(row) * 128 + value) * (kBarSteps + 1) + cells;
    const auto found = runLabels_.find(key);
    if (found != runLabels_.end()) {
        return found->second;
    }
    // The value indexes the list unchecked, so callers pass only values within the row's range, as
    // DrawNamedRuns does.
    const std::string_view name = ValueNames(row)[static_cast<std::size_t>(value)];
    // A part of the chip is 3 pixels narrower than its cells; 2 more leave a pixel of air on
    // either side of the name.
    const int width = cells * cellWidth_ - 5;
    QStaticText text(
        QFontMetrics(numberFont_)
            .elidedText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                        Qt::ElideRight, width));
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), numberFont_);
    return runLabels_.emplace(key, std::move(text)).first->second;
}

void PatternGrid::DrawNamedRuns(QPainter& painter, int row, const QRect& dirty) {
    const Model& model = engine_.model;
    const KeySetting& key = model.keySettings[key_];
    const int startStep = model.patternSettings.startStep;
    const int endStep = model.patternSettings.endStep;
    painter.setFont(numberFont_);
    // Steps belong to one run while all three of these agree. One value over all 64 steps with the
    // range ending at step index 31 thus gives two runs, 0 to 31 and 32 to 63, each in its own
    // colours. Values out of range become -1 and get no chip, which leaves the cell's red number
    // and frame visible.
    const auto look = [&](int step) {
        const int32_t value = key.steps[ParamOfRow(row)][step];
        const bool shown = InRowRange(row, value);
        const bool inRange = step >= startStep && step <= endStep;
        const bool sent = RowIsSent(model, key, row, step);
        return std::tuple{shown ? value : -1, inRange, sent};
    };
    // Walks all steps, not just the dirty ones, because a name is centred in its whole part and
    // would shift if the run were cut at the dirty area's edge.
    for (int first = 0; first < kStepCount;) {
        const auto kind = look(first);
        int last = first;
        while (last + 1 < kStepCount && look(last + 1) == kind) {
            ++last;
        }
        const auto [value, inRange, sent] = kind;
        const QRect run = CellRect(row, first).united(CellRect(row, last)).adjusted(2, 3, -1, -2);
        if (value >= 0 && run.intersects(dirty)) {
            painter.fillRect(run, inRange && sent ? QColor(205, 218, 242) : QColor(222, 222, 222));
            painter.setPen(inRange && sent ? palette().windowText().color()
                                           : QColor(120, 120, 120));
            for (int from = first; from <= last;) {
                // The part ends at its bar's last step or at the run's end, whichever comes first.
                // A run from 10 to 40 is split into 10 to 15, 16 to 31 and 32 to 40.
                const int to = std::min(last, (from / kBarSteps + 1) * kBarSteps - 1);
                const QRect part =
                    CellRect(row, from).united(CellRect(row, to)).adjusted(2, 3, -1, -2);
                const QStaticText& name = RunLabel(row, value, to - from + 1);
                const QSizeF size = name.size();
                painter.drawStaticText(QPointF(part.left() + (part.width() - size.width()) / 2,
                                               part.top() + (part.height() - size.height()) / 2),
                                       name);
                from = to + 1;
            }
            // The chip covers the stroke and the playhead colour that paintEvent put on these
            // cells, so both are drawn again on top.
            if (!sent) {
                painter.fillRect(QRect(run.left(), run.center().y(), run.width(), 1),
                                 kUnsentStroke);
            }
            if (playhead_ >= first && playhead_ <= last) {
                painter.fillRect(CellRect(row, playhead_), kPlayhead);
            }
        }
        first = last + 1;
    }
}

// Works from back to front: surroundings, then column by column the header, cells, vertical line
// and playhead, then the named runs, horizontal lines, selection and cursor. Later layers count on
// covering earlier ones, so the order matters.
void PatternGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QRect cells = CellRect(kStepOnRow, 0).united(CellRect(kEditorRows - 1, kStepCount - 1));
    for (const QRect& around : QRegion(dirty).subtracted(cells)) {
        painter.fillRect(around, palette().window());
    }
    const Model& model = engine_.model;
    const KeySetting& key = model.keySettings[key_];
    const int startStep = model.patternSettings.startStep;
    const int endStep = model.patternSettings.endStep;
    const QFontMetrics metrics(font());
    const QFont& small = numberFont_;
    const int gridBottom = CellRect(kEditorRows - 1, 0).bottom() + 1;

    // Limits the costly part to the columns that need it. When the playhead moves, just the
    // columns RefreshPlayhead() marked are drawn, not all 64.
    const int firstStep = std::max(0, dirty.left() / cellWidth_);
    const int lastStep = std::min(kStepCount - 1, dirty.right() / cellWidth_);
    for (int step = firstStep; step <= lastStep; ++step) {
        const bool inRange = step >= startStep && step <= endStep;
        // Header: the step number, the start and end of the range.
        const QRect header(step * cellWidth_, 0, cellWidth_, headerHeight_);
        painter.fillRect(header,
                         step == playhead_ ? QColor(255, 170, 0) : palette().window().color());
        painter.setFont(small);
        painter.setPen(inRange ? palette().windowText().color() : QColor(150, 150, 150));
        DrawNumber(painter, header.adjusted(0, 2, 0, 0), step + 1);
        // When the range is a single step, both conditions hold and only the start mark is drawn.
        if (step == startStep || step == endStep) {
            const bool start = step == startStep;
            const int x = start ? header.left() : header.right();
            const int dx = start ? 6 : -6;
            const QPoint mark[3] = {
                {x, header.bottom() - 6}, {x, header.bottom()}, {x + dx, header.bottom()}};
            painter.setPen(Qt::NoPen);
            painter.setBrush(start ? kStartMark : kEndMark);
            painter.drawPolygon(mark, 3);
            painter.setBrush(Qt::NoBrush);
        }

        for (int row = 0; row < kEditorRows; ++row) {
            const QRect cell = CellRect(row, step);
            if (!cell.intersects(dirty)) {
                continue;
            }
            const int32_t value = key.steps[ParamOfRow(row)][step];
            const bool storedInRange = InRowRange(row, value);
            const bool sent = RowIsSent(model, key, row, step);
            // Not being sent outweighs being outside the range: such a cell has the unsent colour
            // wherever it stands.
            painter.fillRect(cell, !sent ? kUnsent : inRange ? kBackground : kOutsideRange);
            const QRect inner = cell.adjusted(2, 2, -1, -1);
            // Just below the cell's inside, meaning no bar. Rows that draw none keep this value,
            // and the ink choice below then treats the whole number as uncovered.
            int barTop = inner.bottom() + 1;
            const bool onOff = IsOnOffRow(row);
            const bool named = !onOff && !ValueNames(row).empty();
            if (row == kStepOnRow) {
                if (value == 1) {
                    painter.fillRect(inner, inRange ? kStepOn : kBarOutside);
                }
            } else if (onOff) {
                if (value == 1) {  // a square mark
                    const int size = std::max(4, std::min(inner.width(), inner.height()) - 6);
                    painter.fillRect(QRect(0, 0, size, size)
                                         .translated(inner.center() - QPoint(size / 2, size / 2)),
                                     inRange && sent ? kBar : kBarOutside);
                }
            } else if (named) {
                // Drawn below, a name across each run of one value.
            } else if (storedInRange && RowMax(row) > 0) {
                // Scales the value to the lane: with 33 pixels inside and a maximum of 127, the
                // value 64 gives 16.6, rounded to 17. The check above keeps a maximum of 0 out of
                // the division.
                const int barHeight = static_cast<int>(
                    std::lround(static_cast<double>(inner.height()) * value / RowMax(row)));
                barTop = inner.bottom() - barHeight + 1;
                painter.fillRect(QRect(inner.left(), barTop, inner.width(), barHeight),
                                 inRange && sent ? kBar : kBarOutside);
            }
            if (!sent) {
                painter.fillRect(QRect(cell.left() + 2, cell.center().y(), cell.width() - 3, 1),
                                 kUnsentStroke);
            }
            // Step, on/off and named rows show their value by a mark or a name, so they get a
            // number only when the stored value is out of range and neither would tell what is
            // stored.
            if ((row != kStepOnRow && !onOff && !named) || !storedInRange) {
                // White where the bar lies under the number, dark above it (centred on the
                // bar, which is as wide as "127").
                const QRect number = cell.adjusted(2, 0, -1, 0);
                const QColor ink =
                    !storedInRange ? kStoredOutOfRange : palette().windowText().color();
                const bool barUnderAll = storedInRange && barTop <= cell.top() + 2;
                // One drawing is enough when the bar covers the whole number or none of it.
                // Otherwise the number is drawn twice, clipped at the bar's top edge: dark above
                // it, white below.
                if (!storedInRange || barUnderAll || barTop > cell.top() + numberHeight_) {
                    painter.setPen(barUnderAll ? QColor(Qt::white) : ink);
                    DrawNumber(painter, number, value);
                } else {
                    painter.setClipRect(
                        QRect(cell.left(), cell.top(), cell.width(), barTop - cell.top()));
                    painter.setPen(ink);
                    DrawNumber(painter, number, value);
                    painter.setClipRect(
                        QRect(cell.left(), barTop, cell.width(), cell.bottom() - barTop + 1));
                    painter.setPen(Qt::white);
                    DrawNumber(painter, number, value);
                    // Without this the clip of the last cell would cut off everything drawn after
                    // it.
                    painter.setClipping(false);
                }
            }
            if (!storedInRange) {
                painter.setPen(QPen(kStoredOutOfRange, 2));
                painter.drawRect(cell.adjusted(1, 1, -1, -1));
            }
        }
        // Grid lines (filled rectangles: far cheaper than lines): a bar every 16 steps, a
        // beat every 4.
        const int x = step * cellWidth_;
        painter.fillRect(QRect(x, headerHeight_, 1, gridBottom - headerHeight_),
                         step % 16 == 0  ? QColor(60, 60, 60)
                         : step % 4 == 0 ? QColor(140, 140, 140)
                                         : QColor(205, 205, 205));
        // Laid on after the column's cells and line, since the colour is translucent and would
        // vanish under their solid fills.
        if (step == playhead_) {
            painter.fillRect(QRect(x, headerHeight_, cellWidth_, gridBottom - headerHeight_),
                             kPlayhead);
        }
    }
    // Runs reach across columns, so they wait until every dirty column has its cells. Row 0 is
    // left out, as it shows steps on or off by fills.
    for (int row = 1; row < kEditorRows; ++row) {
        if (!IsOnOffRow(row) && !ValueNames(row).empty()) {
            DrawNamedRuns(painter, row, dirty);
        }
    }
    painter.setFont(font());
    const int right = kStepCount * cellWidth_;
    painter.fillRect(QRect(right, headerHeight_, 1, gridBottom - headerHeight_),
                     QColor(60, 60, 60));
    // One pass more than there are rows, for the line that closes the grid at the bottom. Darker
    // lines set off the first row and the outer edges.
    for (int row = 0; row <= kEditorRows; ++row) {
        const int y = row < kEditorRows ? CellRect(row, 0).top() : gridBottom;
        painter.fillRect(QRect(0, y, right + 1, 1), row <= 1 || row == kEditorRows
                                                        ? QColor(60, 60, 60)
                                                        : QColor(190, 190, 190));
    }

    if (selection_.has_value()) {
        const QRect area = CellRect(selection_->firstRow, selection_->firstStep)
                               .united(CellRect(selection_->lastRow, selection_->lastStep));
        painter.fillRect(area, kSelection);
        painter.setPen(QPen(QColor(0, 90, 200), 1));
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 1 is
        // taken off to keep the frame within the selected cells.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // Drawn last so that nothing hides it; grey instead of black tells that the keys currently go
    // to another widget.
    painter.setPen(QPen(hasFocus() ? QColor(0, 0, 0) : QColor(110, 110, 110), 2));
    painter.drawRect(CellRect(cursorRow_, cursorStep_).adjusted(1, 1, -1, -1));
}

}  // namespace keytrig::ui
