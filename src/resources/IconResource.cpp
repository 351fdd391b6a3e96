/*
 * Picks a base file name for a resource id and builds a new icon at each call from that name's two
 * PNG sizes in Qt's resource system.
 */
#include "keytrig/resources/IconResource.h"

#include <QString>

#include "keytrig/resources/ResourceIds.h"

namespace keytrig::resources {

QIcon ResourceIcon(int id) {
    QString name;
    if (id == kMainFrameResource) {
        name = QStringLiteral("keytrig");
    } else if (id == kDocumentIconResource) {
        name = QStringLiteral("preset");
    } else {
        return {};
    }
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace keytrig::resources
