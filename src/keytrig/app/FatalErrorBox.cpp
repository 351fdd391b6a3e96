/*
 * Registers an observer that shows a fatal error's text, and notes the registering thread so that
 * the observer can tell whether it may use widgets.
 */
#include "keytrig/app/FatalErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>

#include "keytrig/app/ScreenPresence.h"
#include "keytrig/midi/port/MidiSystem.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace midi;
using namespace resources;
using namespace ui;

namespace {
std::thread::id userInterfaceThread;

void ShowFatalError(const std::string& message) {
    // The thread is compared first, so other threads return before touching Qt; qApp is null while
    // no application object exists.
    if (std::this_thread::get_id() != userInterfaceThread || qApp == nullptr || !BoxesCanBeSeen()) {
        return;
    }
    QMessageBox::critical(nullptr, ToQString(ResourceString(kAppTitleString)),
                          ToQString(message).trimmed());
}
}  // namespace

void InstallFatalErrorBox() {
    // Stored before the observer is set, so that it finds a valid id.
    userInterfaceThread = std::this_thread::get_id();
    SetFatalErrorObserver(&ShowFatalError);
}

void RemoveFatalErrorBox() {
    SetFatalErrorObserver(nullptr);
}

}  // namespace keytrig::app
