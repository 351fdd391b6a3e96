#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace keytrig::resources {

// A rectangle in dialog units: a quarter of the dialog font's average character width
// horizontally, an eighth of its character height vertically.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The character cell that dialog units are measured in, in pixels.
struct DialogBaseUnits {
    int charWidth = 0;
    int charHeight = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

QRect ToPixels(const DialogRect& rect, DialogBaseUnits units);
QSize ToPixels(int width, int height, DialogBaseUnits units);

}  // namespace keytrig::resources
