#pragma once

#include <QIcon>
#include <QPixmap>
#include <span>

namespace keytrig::resources {

// The pixel sizes icons 128 and 129 are drawn at, smallest first.
std::span<const int> IconPixelSizes();

// Icon 128 (the application) or 129 (a preset document), at every size it is drawn at; an
// empty icon for other ids.
QIcon ResourceIcon(int id);

// The largest size the icon is drawn at that fits into `devicePixels`, or the smallest.
int LargestFittingIconSize(int devicePixels);

// The icon shown `logicalPixels` wide and high on a screen of this pixel ratio: the
// largest drawing that fits, never one scaled up from a smaller drawing where a larger one
// fits. A null pixmap for ids other than 128 and 129.
QPixmap ResourceIconPixmap(int id, int logicalPixels, qreal devicePixelRatio);

}  // namespace keytrig::resources
