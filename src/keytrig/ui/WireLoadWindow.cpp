/*
 * Measures how much MIDI data the keys' heaviest steps put on the wire and paints the result as a
 * chart in a scrolling dialog. MeasureWireLoad builds a set of figures from a copy of the engine's
 * model, and the chart widget refers to the window's own pointer to that set, so Refresh only
 * swaps the set and asks for a repaint. Painting runs through DrawFigures, which lays the chart
 * out from top to bottom and hands the graphic parts to DrawKeys and DrawBurst. ShowAndRaise does
 * not measure, so Refresh has to run before the chart shows measured values.
 */
#include "keytrig/ui/WireLoadWindow.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/Model.h"
#include "keytrig/ui/ScreenFit.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;

namespace {
constexpr int kMargin = 16;
constexpr int kKeyWidth = 7;
constexpr int kChartHeight = 300;
constexpr int kBurstBarHeight = 18;
constexpr int kLineHeight = 18;
constexpr double kStepScaleFactor = 1.5;  // step lengths far above the wire times are clipped

const QColor kEveryValueColour(150, 150, 150);
const QColor kChangedOnlyColour(40, 150, 70);
const QColor kStepLengthColour(30, 30, 30);
const QColor kNoFitColour(200, 30, 30);

double ScaleTopMs(const WireLoadFigures& figures) {
    double wire = 1;
    double step = 0;
    for (const KeyWireLoad& key : figures.everyValue.keys) {
        wire = std::max(wire, key.wireMs);
        // A key that sends nothing gets no step mark in DrawKeys, so its step length must not
        // stretch the scale.
        if (key.heaviest.messages > 0) {
            step = std::max(step, key.stepMs);
        }
    }
    return std::max(wire, std::min(step, wire * kStepScaleFactor)) * 1.1;
}

// Pixel rows grow downwards: 0 ms lies on the chart's base line and topMs on its upper edge, where
// longer times are clipped. With a top of 66 ms, 33 ms lands 150 pixels below chartTop.
int Y(double ms, double topMs, int chartTop) {
    const double clipped = std::min(ms, topMs);
    return chartTop + kChartHeight - static_cast<int>(clipped / topMs * kChartHeight);
}

// The cast picks one overload of QString::number whatever type std::size_t is on the platform.
QString Count(std::size_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

// Both bars of a key share one column: the bar for every value is 6 pixels wide, and the one for
// changed values is 4 pixels wide and lies inside it, so the outer bar stays visible as a rim and
// above the inner one.
void DrawKeys(QPainter& painter, const WireLoadFigures& figures, int chartTop) {
    const double topMs = ScaleTopMs(figures);
    const int left = kMargin + 40;
    painter.setPen(kStepLengthColour);
    painter.drawLine(left, chartTop + kChartHeight, left + kKeyCount * kKeyWidth,
                     chartTop + kChartHeight);
    // Marks stand 10 ms apart up to a top of 200 ms, where that is still 15 pixels, and 50 ms
    // apart above it, so the labels do not run into each other.
    for (int ms = 0; ms <= static_cast<int>(topMs); ms += topMs > 200 ? 50 : 10) {
        const int y = Y(ms, topMs, chartTop);
        painter.drawText(kMargin - 4, y + 4, QStringLiteral("%1").arg(ms));
        painter.drawLine(left - 4, y, left, y);
    }
    painter.drawText(kMargin - 4, chartTop - 6, QStringLiteral("ms"));
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyWireLoad& every = figures.everyValue.keys[static_cast<std::size_t>(k)];
        const KeyWireLoad& lean = figures.changedOnly.keys[static_cast<std::size_t>(k)];
        const int x = left + k * kKeyWidth;
        const int base = chartTop + kChartHeight;
        // Only the report for every value decides whether a key has bars; a key without messages
        // there leaves its column empty.
        if (every.heaviest.messages > 0) {
            painter.fillRect(x, Y(every.wireMs, topMs, chartTop), kKeyWidth - 1,
                             base - Y(every.wireMs, topMs, chartTop),
                             every.fits ? kEveryValueColour : kNoFitColour.lighter(150));
            // Painted after the wider bar, or that one would cover it.
            painter.fillRect(x + 1, Y(lean.wireMs, topMs, chartTop), kKeyWidth - 3,
                             base - Y(lean.wireMs, topMs, chartTop),
                             lean.fits ? kChangedOnlyColour : kNoFitColour);
            // The step length goes over both bars as a 2-pixel line: a bar that rises past the
            // line takes longer on the wire than the step lasts. Y clips a longer step to the top
            // of the chart.
            const int stepY = Y(every.stepMs, topMs, chartTop);
            painter.fillRect(x, stepY - 1, kKeyWidth - 1, 2, kStepLengthColour);
        }
        // Not fitting in either report is enough for the red mark, which sits below the base line
        // where no bar can hide it.
        if (!every.fits || !lean.fits) {
            painter.fillRect(x, base + 3, kKeyWidth - 1, 5, kNoFitColour);
        }
        // Every twelfth key, from 0, gets a tick and its number.
        if (k % 12 == 0) {
            painter.setPen(kStepLengthColour);
            painter.drawLine(x, base, x, base + 10);
            painter.drawText(x + 1, base + 22, QStringLiteral("%1").arg(k));
        }
    }
}

// `most`: the bytes at the bar's full width, the same for both bursts.
void DrawBurst(QPainter& painter, const QString& label, const StepLoad& burst, int most, int y,
               int width, const QColor& colour) {
    const int left = kMargin + 170;
    const int barWidth = width - left - kMargin;
    // Multiplying before dividing keeps the integer result from collapsing to 0: 800 * 1000 / 2000
    // fills 400 pixels, where 1000 / 2000 alone would be 0. The max guards against a division by
    // zero.
    const int filled = barWidth * burst.bytes / std::max(most, 1);
    // Uses the same `most` as the filled part, so the buffer mark stands at the same x in both
    // bursts and can be compared with either bar.
    const int buffer = barWidth * kAlsaOutputBufferBytes / std::max(most, 1);
    painter.setPen(kStepLengthColour);
    painter.drawText(kMargin, y + kBurstBarHeight - 4, label);
    // A burst of exactly the buffer's size keeps its normal colour; one byte more turns it red.
    painter.fillRect(left, y, filled, kBurstBarHeight,
                     burst.bytes > kAlsaOutputBufferBytes ? kNoFitColour : colour);
    painter.fillRect(left + buffer - 1, y - 3, 3, kBurstBarHeight + 6, kStepLengthColour);
    // The pen stays white on return, so text drawn on the white chart after this needs its pen set
    // again.
    painter.setPen(Qt::white);
    painter.drawText(left + 4, y + kBurstBarHeight - 4,
                     QStringLiteral("%1 bytes").arg(burst.bytes));
}

// Declared here for the chart's paintEvent and defined near the end; the unnamed namespace
// reopened there is the same one within this translation unit.
void DrawFigures(QPainter& painter, const WireLoadFigures& figures, int width);

// The figures at the chart's own size.
class WireLoadChart : public QWidget {
  public:
    WireLoadChart(const std::unique_ptr<WireLoadFigures>& figures, QWidget* parent)
        : QWidget(parent), figures_(figures) {
        // Repeats the layout of DrawFigures: three text lines, the chart with 40 pixels for the
        // key numbers, two more lines and two burst bars, between margins. A change of spacing
        // there needs the same change here, or the drawing is cut off.
        setFixedSize(kMargin * 2 + 40 + kKeyCount * kKeyWidth,
                     kMargin + kLineHeight * 3 + kChartHeight + 40 + kLineHeight * 2 +
                         (kBurstBarHeight + 10) * 2 + kMargin);
        // A child widget does not paint its background by itself; with this set, Qt fills it with
        // the palette's Window colour, made white below.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        DrawFigures(painter, *figures_, width());
    }

  private:
    // A reference to the owner's pointer, not to the figures: after Refresh has replaced the set,
    // the next paint finds the new one. The pointer must not be null when the chart paints.
    const std::unique_ptr<WireLoadFigures>& figures_;
};
}  // namespace

std::unique_ptr<WireLoadFigures> MeasureWireLoad(Engine& engine) {
    auto figures = std::make_unique<WireLoadFigures>();
    figures->changedOnlyOn = engine.SendChangedOnly();
    const auto model = std::make_unique<Model>();
    engine.CopyModel(*model);
    // The tempo is stored in thousandths, so 120000 gives 120.0. Both analyses take the same model
    // copy and the same clock, so they differ only in the changed-values flag.
    const WireClock clock = WireClockOf(*model, engine.clockRuntime.shownTempoMilli / 1000.0);
    figures->everyValue = AnalyzeWireLoad(*model, false, clock);
    figures->changedOnly = AnalyzeWireLoad(*model, true, clock);
    return figures;
}

// figures_ is filled in the initialiser list, before the chart binds its reference to it.
CWireLoadWindow::CWireLoadWindow(Engine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine), figures_(std::make_unique<WireLoadFigures>()) {
    setWindowTitle(QStringLiteral("Wire Load"));
    chart_ = new WireLoadChart(figures_, this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes over the chart as its child; chart_ remains a plain pointer that owns
    // nothing.
    scroll->setWidget(chart_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setMaximumSize(chart_->size());
    resize(chart_->size());
}

// figures_ is destroyed before the QDialog base deletes the child widgets, so the chart must not
// read the figures in its own destruction.
CWireLoadWindow::~CWireLoadWindow() = default;

// The new set is complete before the old one is released, and update() only queues a paint event,
// so no paint sees a half-filled set.
void CWireLoadWindow::Refresh() {
    figures_ = MeasureWireLoad(engine_);
    chart_->update();
}

// The size is fitted on the first call only, so a size the user has chosen since then is kept. On
// a window that is already open, raise and activateWindow bring it to the front.
void CWireLoadWindow::ShowAndRaise() {
    if (!shownBefore_) {
        shownBefore_ = true;
        FitToScreen(*this, chart_->size());
    }
    show();
    raise();
    activateWindow();
}

namespace {
// `y` is the running baseline of the text and is moved on after each part, so inserting a line
// shifts everything below it.
void DrawFigures(QPainter& painter, const WireLoadFigures& figures, int width) {
    painter.setPen(kStepLengthColour);
    int y = kMargin + 12;
    painter.drawText(
        kMargin, y,
        QStringLiteral("Heaviest step of each key on a 5-pin MIDI cable (3,125 bytes "
                       "a second); Send Changed Values Only is %1.")
            .arg(figures.changedOnlyOn ? QStringLiteral("on") : QStringLiteral("off")));
    y += kLineHeight;
    int x = kMargin;
    // Captures x and y by reference: each entry moves x past its 16 pixels of swatch and gap, its
    // text and 8 more, so the order of the calls is the order on the line.
    const auto legend = [&](const QColor& colour, const QString& text) {
        painter.fillRect(x, y - 10, 12, 12, colour);
        painter.setPen(kStepLengthColour);
        painter.drawText(x + 16, y, text);
        x += 24 + painter.fontMetrics().horizontalAdvance(text);
    };
    legend(kEveryValueColour, QStringLiteral("every value"));
    legend(kChangedOnlyColour, QStringLiteral("changed values only (steady state)"));
    legend(kStepLengthColour, QStringLiteral("step length"));
    legend(kNoFitColour, QStringLiteral("does not fit its step"));
    y += kLineHeight;
    painter.drawText(kMargin, y,
                     QStringLiteral("Keys that do not fit: %1 with every value, %2 with changed "
                                    "values only. Step lengths above the scale sit at its top.")
                         .arg(Count(figures.everyValue.keysThatDoNotFit.size()),
                              Count(figures.changedOnly.keysThatDoNotFit.size())));
    y += kLineHeight;
    DrawKeys(painter, figures, y + 10);
    // Skips the chart and the 40 pixels below it that hold the red marks and the key numbers.
    y += 10 + kChartHeight + 40;
    painter.setPen(kStepLengthColour);
    painter.drawText(kMargin, y,
                     QStringLiteral("Every key stepping at once, against the %1-byte ALSA buffer "
                                    "(beyond it messages are dropped):")
                         .arg(kAlsaOutputBufferBytes));
    y += kLineHeight - 6;
    // The full bar width stands for the largest of both bursts and the buffer plus a tenth, so the
    // buffer mark falls inside the bar: a largest value of 5000 gives 5500.
    const int most = std::max({figures.everyValue.worstBurst.bytes,
                               figures.changedOnly.worstBurst.bytes, kAlsaOutputBufferBytes}) *
                     11 / 10;
    DrawBurst(painter, QStringLiteral("every value"), figures.everyValue.worstBurst, most, y, width,
              kEveryValueColour.darker(130));
    y += kBurstBarHeight + 10;
    DrawBurst(painter, QStringLiteral("changed values only"), figures.changedOnly.worstBurst, most,
              y, width, kChangedOnlyColour);
}
}  // namespace

}  // namespace keytrig::ui
