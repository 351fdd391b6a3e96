#pragma once

#include <QWidget>

class QPainter;

namespace keytrig::ui {

// The status view that fills the main window: the MIDI set-up, the pattern settings and
// the playing keys, drawn anew from the model at every paint. It takes no input.
class CKeytrigView : public QWidget {
    Q_OBJECT

  public:
    explicit CKeytrigView(QWidget* parent = nullptr);

    // Draws the whole view in the painter's font, `width` pixels wide.
    static void OnDraw(QPainter& painter, int width);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace keytrig::ui
