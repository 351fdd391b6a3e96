#pragma once

#include <QDialog>
#include <memory>

#include "keytrig/engine/offline/WireLoad.h"

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// What the wire-load window shows: each key's heaviest step as the engine sends it today
// and with "Send Changed Values Only" (its steady state), and the whole burst of both.
struct WireLoadFigures {
    engine::WireReport everyValue;
    engine::WireReport changedOnly;
    bool changedOnlyOn = false;  // the setting in force when the figures were taken
};

// The figures of the engine's model, measured on a copy of it taken between two passes,
// on an engine of their own: the keys that play go on playing.
std::unique_ptr<WireLoadFigures> MeasureWireLoad(engine::Engine& engine);

// "Wire Load...": a window that draws the figures, one bar pair per key against the key's
// step length, and the bursts against the ALSA buffer, on a chart that scrolls in a
// window made smaller than it. Refresh takes them anew.
class CWireLoadWindow : public QDialog {
  public:
    CWireLoadWindow(engine::Engine& engine, QWidget* parent);
    ~CWireLoadWindow() override;

    void Refresh();
    // Shows the window, at the chart's size or as much of it as its screen has room for
    // the first time.
    void ShowAndRaise();
    const WireLoadFigures& Figures() const { return *figures_; }
    QWidget* Chart() const { return chart_; }

  private:
    engine::Engine& engine_;
    std::unique_ptr<WireLoadFigures> figures_;
    QWidget* chart_ = nullptr;
    bool shownBefore_ = false;
};

}  // namespace keytrig::ui
