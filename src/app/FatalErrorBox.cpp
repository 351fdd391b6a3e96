#include "FatalErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>

#include "PmChecks.h"
#include "ResourceIds.h"
#include "StringResource.h"

namespace keytrig::app {

using namespace engine;
using namespace resources;

namespace {
std::thread::id userInterfaceThread;

void ShowFatalError(const std::string& message) {
    if (std::this_thread::get_id() != userInterfaceThread || qApp == nullptr) {
        return;
    }
    const std::string_view title = ResourceString(kAppTitleString);
    QMessageBox::critical(nullptr, QString::fromUtf8(title.data(), qsizetype(title.size())),
                          QString::fromStdString(message).trimmed());
}
}  // namespace

void InstallFatalErrorBox() {
    userInterfaceThread = std::this_thread::get_id();
    SetFatalErrorObserver(&ShowFatalError);
}

void RemoveFatalErrorBox() {
    SetFatalErrorObserver(nullptr);
}

}  // namespace keytrig::app
