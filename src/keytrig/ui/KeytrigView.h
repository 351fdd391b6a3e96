#pragma once

#include <QWidget>

class QPainter;

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// The status view that fills the main window: the MIDI set-up, the pattern settings and
// the playing keys, drawn anew from the model at every paint. It takes no input; a
// scroll area around it shows what the window has no room for.
class CKeytrigView : public QWidget {
    Q_OBJECT

  public:
    CKeytrigView(const engine::Engine& engine, QWidget* parent = nullptr);

    // Draws the whole view of the engine's state in the painter's font, `width` pixels wide.
    static void OnDraw(QPainter& painter, int width, const engine::Engine& engine);

    // The size that shows every text of the engine's state now, in this font.
    QSize ContentSize() const;
    // After a change: at least the size of its content (a scroll area around it shows the
    // rest), and a repaint.
    void Refresh();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const engine::Engine& engine_;
};

}  // namespace keytrig::ui
