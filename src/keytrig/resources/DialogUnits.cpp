/*
 * Converts dialog units to pixels: BaseUnitsOf measures a font's character cell, and the ToPixels
 * overloads scale rectangles and sizes by it.
 */
#include "keytrig/resources/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cmath>

namespace keytrig::resources {

namespace {
constexpr int kUnitsPerCharWidth = 4;
constexpr int kUnitsPerCharHeight = 8;

// Works in double and rounds halves away from zero: 50 units at a base of 7 over 4 are 87.5, so 88
// pixels.
int Scale(int units, int base, int unitsPerBase) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / unitsPerBase));
}
}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded, as dialog base units are measured.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width, so adding 1 before halving rounds it: 338 pixels
    // give 13, then 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect ToPixels(const DialogRect& rect, DialogBaseUnits units) {
    return {Scale(rect.x, units.charWidth, kUnitsPerCharWidth),
            Scale(rect.y, units.charHeight, kUnitsPerCharHeight),
            Scale(rect.width, units.charWidth, kUnitsPerCharWidth),
            Scale(rect.height, units.charHeight, kUnitsPerCharHeight)};
}

QSize ToPixels(int width, int height, DialogBaseUnits units) {
    return {Scale(width, units.charWidth, kUnitsPerCharWidth),
            Scale(height, units.charHeight, kUnitsPerCharHeight)};
}

}  // namespace keytrig::resources
