#include "keytrig/resources/IconResource.h"

#include <QString>
#include <array>
#include <cmath>

#include "keytrig/resources/ResourceIds.h"

namespace keytrig::resources {

namespace {
constexpr std::array<int, 6> kIconPixelSizes{16, 32, 48, 64, 128, 256};

// The file stem of an icon's drawings; empty for ids that are no icon.
QString IconName(int id) {
    if (id == kMainFrameResource) {
        return QStringLiteral("keytrig");
    }
    if (id == kDocumentIconResource) {
        return QStringLiteral("preset");
    }
    return {};
}

QString IconFile(const QString& name, int size) {
    return QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size);
}
}  // namespace

std::span<const int> IconPixelSizes() {
    return kIconPixelSizes;
}

QIcon ResourceIcon(int id) {
    const QString name = IconName(id);
    QIcon icon;
    if (name.isEmpty()) {
        return icon;
    }
    for (int size : kIconPixelSizes) {
        icon.addFile(IconFile(name, size), QSize(size, size));
    }
    return icon;
}

int LargestFittingIconSize(int devicePixels) {
    int fitting = kIconPixelSizes.front();
    for (int size : kIconPixelSizes) {
        if (size <= devicePixels) {
            fitting = size;
        }
    }
    return fitting;
}

QPixmap ResourceIconPixmap(int id, int logicalPixels, qreal devicePixelRatio) {
    const QString name = IconName(id);
    if (name.isEmpty()) {
        return {};
    }
    const int devicePixels = static_cast<int>(std::lround(logicalPixels * devicePixelRatio));
    const int size = LargestFittingIconSize(devicePixels);
    QPixmap pixmap(IconFile(name, size));
    // Drawn at the logical size: a drawing smaller than the screen's pixels is scaled up
    // there, a larger one (only when none fits) down.
    pixmap.setDevicePixelRatio(static_cast<qreal>(size) / logicalPixels);
    return pixmap;
}

}  // namespace keytrig::resources
