#pragma once

#include <QScrollArea>

class QLabel;

namespace keytrig::ui {

class PatternGrid;

// The Pattern Editor's grid in a scroll area whose left margin holds the rows' labels:
// they stay in view while the grid scrolls across, and follow it up and down. Above them
// "&Steps" is the grid's label, whose mnemonic gives it the focus. The area itself is no
// stop of the Tab key.
class PatternGridView : public QScrollArea {
  public:
    PatternGridView(PatternGrid* grid, QWidget* parent = nullptr);

    PatternGrid* Grid() const { return grid_; }
    QLabel* StepsLabel() const { return stepsLabel_; }
    QWidget* RowLabels() const { return labels_; }
    int LabelWidth() const { return labelWidth_; }
    // The whole grid with its labels: a window that has the room shows all 64 steps.
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

  private:
    void Layout();
    void PlaceLabels();

    PatternGrid* grid_;
    QWidget* labels_;
    QLabel* stepsLabel_;
    int labelWidth_ = 0;
};

}  // namespace keytrig::ui
