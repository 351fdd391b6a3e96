#include "keytrig/app/DeviceLostBox.h"

#include <QApplication>
#include <QMessageBox>

#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace resources;
using namespace ui;

void ShowDeviceLost(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, ToQString(ResourceString(kAppTitleString)),
                                text, QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName("deviceLostBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();  // not modal to the program: the engine's state shows behind it
}

}  // namespace keytrig::app
