#pragma once

#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "keytrig/ui/editor/PatternCells.h"

class QMenu;
class QPainter;

namespace keytrig::engine {
class Engine;
class EditHistory;
}  // namespace keytrig::engine

namespace keytrig::ui {

// A rectangle of the grid: rows firstRow..lastRow, steps firstStep..lastStep.
struct GridRect {
    int firstRow = 0;
    int lastRow = 0;
    int firstStep = 0;
    int lastStep = 0;

    bool Contains(int row, int step) const {
        return row >= firstRow && row <= lastRow && step >= firstStep && step <= lastStep;
    }
};

// The Pattern Editor's grid of one key: 64 steps across, the 18 rows down, each cell a bar
// and a number. Every edit goes to the engine between two passes and is one undo step.
class PatternGrid : public QWidget {
    Q_OBJECT

  public:
    PatternGrid(engine::Engine& engine, engine::EditHistory& history, QWidget* parent = nullptr);

    void SetKey(int key);
    int Key() const { return key_; }

    int CursorRow() const { return cursorRow_; }
    int CursorStep() const { return cursorStep_; }
    void SetCursor(int row, int step);
    const std::optional<GridRect>& Selection() const { return selection_; }
    void SetSelection(const std::optional<GridRect>& selection);
    // The selection, or the cursor's cell without one.
    GridRect Target() const;

    // The step highlighted as the one that came due last (-1: none), read from the engine
    // at each frame.
    int PlayheadStep() const { return playhead_; }
    void RefreshPlayhead();

    // The cells of the target, written with their rows' ranges; each one undo step.
    void SetTargetTo(int32_t value);
    void SetTargetToDefault();
    void RandomizeTarget(int32_t lowest, int32_t highest, uint32_t seed);
    void CopyFirstStepAcross();
    // `cells` with its top-left at firstRow (or the cursor's row) and the cursor's step.
    void PasteCells(const CellBlock& cells, bool atCursorRow);

    // Ends a value being typed, as one undo step.
    void FinishTyping();

    // The cell rectangle, and the cell under a point (row -1 outside the cells).
    QRect CellRect(int row, int step) const;
    QPoint CellAt(QPoint point) const;
    // The value a press at height y in the row's lane gives.
    int32_t ValueAtY(int row, int y) const;

    QSize sizeHint() const override;

  signals:
    // After an edit of the model (for the menus' undo items).
    void Edited();
    // The cursor moved to this cell (the view scrolls it into sight).
    void CursorMoved(QRect cell);
    // The context menu is about to show: the editor adds its items.
    void ContextMenuWanted(QMenu* menu);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum class Stroke { None, Paint, StepOn, Select };
    struct Cell {
        int row;
        int step;
        int32_t value;
    };

    void Layout();
    // Writes the cells (clamped to their rows) between two passes.
    void Write(const std::vector<Cell>& cells);
    void Record(const std::string& name);
    void ChangeCursorValue(int delta);
    void TypeDigit(int digit);
    void ToggleStep(int step);
    void StrokeTo(QPoint point);
    int StepAtX(int x) const;
    QRect ColumnRect(int step) const;
    std::string RowName(int row) const;
    std::string StepsText(int firstStep, int lastStep) const;
    void DrawNamedRuns(QPainter& painter, int row, const QRect& dirty);
    const QStaticText& RunLabel(int row, int32_t value, int cells);
    // A number in the cells' font, centred at the top of `cell`.
    void DrawNumber(QPainter& painter, const QRect& cell, int32_t value);

    engine::Engine& engine_;
    engine::EditHistory& history_;
    int key_ = 0;
    int cursorRow_ = 1;
    int cursorStep_ = 0;
    std::optional<GridRect> selection_;
    int playhead_ = -1;

    Stroke stroke_ = Stroke::None;
    int strokeRow_ = 0;
    int strokeStep_ = 0;
    int32_t strokeValue_ = 0;
    int strokeFirst_ = 0;
    int strokeLast_ = 0;
    int selectionRow_ = 0;
    int selectionStep_ = 0;

    bool focusedByClick_ = false;  // the focus came with a press not yet handled
    std::string typed_;            // digits of a value being typed
    QTimer typingTimer_;

    // Geometry, from the font.
    int headerHeight_ = 0;
    int cellWidth_ = 0;
    int numberHeight_ = 0;
    int stepOnHeight_ = 0;
    int laneHeight_ = 0;
    QFont numberFont_;
    std::vector<QStaticText> numbers_;  // 0..127, laid out once: a repaint draws 1,152
    std::unordered_map<int, QStaticText> runLabels_;
};

}  // namespace keytrig::ui
