#include "keytrig/app/DeviceLostBox.h"

#include <QApplication>
#include <QMessageBox>

#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace engine;
using namespace resources;
using namespace ui;

namespace {
void ShowDeviceLost(const QString& text) {
    // Without an application object no widget can be made, so the report is dropped.
    if (qApp == nullptr) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, ToQString(ResourceString(kAppTitleString)),
                                text, QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName("deviceLostBox");
    // Nothing keeps a pointer to the box: closing it deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();  // not modal to the program: the engine's state shows behind it
}

// On the reporting thread: the text is copied into the posted call.
void PostDeviceLost(const char* text) {
    RequestRepaint();
    if (qApp == nullptr) {
        return;
    }
    const QString message = QString::fromUtf8(text);
    QMetaObject::invokeMethod(
        qApp, [message] { ShowDeviceLost(message); }, Qt::QueuedConnection);
}
}  // namespace

void InstallDeviceLostBox() {
    SetDeviceLostObserver(&PostDeviceLost);
}

void RemoveDeviceLostBox() {
    SetDeviceLostObserver(nullptr);
}

}  // namespace keytrig::app
