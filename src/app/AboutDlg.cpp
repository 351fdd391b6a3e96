/*
 * Builds the About box from a constant table of controls measured in dialog units. The constructor
 * chooses a font, derives the size of a unit from that font's metrics, fixes the window size, then
 * turns each table row into a child widget at its scaled place. The font has to be settled before
 * the units are computed, because the scaled lengths depend on it.
 */
#include "AboutDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <array>

#include "IconResource.h"
#include "ResourceIds.h"

namespace {
// The dialog's layout in dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
constexpr QSize kDialogSize{235, 70};
constexpr const char* kFontFamily = "MS Sans Serif";
constexpr int kFontPoints = 8;
constexpr int kIconPixels = 32;  // an icon control shows the icon at its own size

enum class ControlKind { Icon, Text, DefaultButton };
struct Control {
    ControlKind kind;
    const char* text;
    QRect units;
};
constexpr std::array kControls{
    Control{ControlKind::Icon, "", QRect(11, 17, 20, 20)},
    Control{ControlKind::Text, "Keytrig Version 1.0", QRect(70, 10, 71, 8)},
    Control{ControlKind::DefaultButton, "OK", QRect(178, 7, 50, 14)},
};

struct DialogUnits {
    int baseX;
    int baseY;

    // Dividing the width of the 52 letters by 26 gives twice the average, and adding 1 before
    // halving rounds it to the nearest pixel. Letters 312 pixels wide give 312 / 26 = 12 and (12 +
    // 1) / 2 = 6. With a height of 13 the dialog is then 235 * 6 / 4 = 352 by 70 * 13 / 8 = 113
    // pixels.
    explicit DialogUnits(const QFontMetrics& metrics)
        : baseX((metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                     26 +
                 1) /
                2),
          baseY(metrics.height()) {}
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
    QRect Rect(const QRect& units) const {
        return {X(units.x()), Y(units.y()), X(units.width()), Y(units.height())};
    }
};
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Keytrig"));
    QFont font(QString::fromLatin1(kFontFamily), kFontPoints);
    // Steers font matching to a sans serif face where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    const DialogUnits units{QFontMetrics(font)};
    setFixedSize(units.X(kDialogSize.width()), units.Y(kDialogSize.height()));

    for (const Control& control : kControls) {
        const QRect place = units.Rect(control.units);
        switch (control.kind) {
            case ControlKind::Icon: {
                auto* icon = new QLabel(this);
                icon->setPixmap(ResourceIcon(kMainFrameResource).pixmap(kIconPixels));
                // Only the position is scaled; the row's 20 by 20 units are not used.
                icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
                break;
            }
            case ControlKind::Text: {
                auto* text = new QLabel(QString::fromLatin1(control.text), this);
                text->setGeometry(place);
                break;
            }
            case ControlKind::DefaultButton: {
                auto* button = new QPushButton(QString::fromLatin1(control.text), this);
                button->setGeometry(place);
                button->setDefault(true);
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
                break;
            }
        }
    }
}
