#pragma once

#include <QWidget>

class QPainter;

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// The status view that fills the main window: the MIDI set-up, the pattern settings and
// the playing keys, drawn anew from the model at every paint. It takes no input.
class CKeytrigView : public QWidget {
    Q_OBJECT

  public:
    CKeytrigView(const engine::Engine& engine, QWidget* parent = nullptr);

    // Draws the whole view of the engine's state in the painter's font, `width` pixels wide.
    static void OnDraw(QPainter& painter, int width, const engine::Engine& engine);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const engine::Engine& engine_;
};

}  // namespace keytrig::ui
