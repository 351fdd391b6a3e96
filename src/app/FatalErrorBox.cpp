/*
 * Shows fatal errors in a message box through an observer that is installed and removed here. The
 * box appears only on the thread that did the installing.
 */
#include "FatalErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>

#include "PmChecks.h"
#include "ResourceIds.h"
#include "ScreenPresence.h"
#include "StringResource.h"
#include "ToQString.h"

namespace keytrig::app {

using namespace engine;
using namespace resources;
using namespace ui;

namespace {
std::thread::id userInterfaceThread;

void ShowFatalError(const std::string& message) {
    if (std::this_thread::get_id() != userInterfaceThread || qApp == nullptr || !BoxesCanBeSeen()) {
        return;
    }
    QMessageBox::critical(nullptr, ToQString(ResourceString(kAppTitleString)),
                          ToQString(message).trimmed());
}
}  // namespace

void InstallFatalErrorBox() {
    // Stored before the observer is set, because the observer compares against it as soon as a
    // report comes in.
    userInterfaceThread = std::this_thread::get_id();
    SetFatalErrorObserver(&ShowFatalError);
}

void RemoveFatalErrorBox() {
    SetFatalErrorObserver(nullptr);
}

}  // namespace keytrig::app
