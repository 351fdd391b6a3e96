/*
 * Tells whether a message box would reach a screen, from the environment before Qt starts and from
 * the platform Qt loaded afterwards. The environment variable has to be set before the application
 * object is made, because Qt reads it then.
 */
#include "keytrig/app/ScreenPresence.h"

#include <QGuiApplication>
#include <QString>

namespace keytrig::app {

namespace {
std::optional<bool> boxesSeenOverride;

constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";
}  // namespace

bool ChooseOffscreenWithoutDisplay(bool platformChosen) {
    // A variable that is set but empty counts as not set.
    if (platformChosen || !qEnvironmentVariableIsEmpty(kPlatformVariable) ||
        !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    qputenv(kPlatformVariable, "offscreen");
    return true;
}

bool BoxesCanBeSeen() {
    // Comes first, so that a test gets its answer even without an application object.
    if (boxesSeenOverride.has_value()) {
        return *boxesSeenOverride;
    }
    if (qGuiApp == nullptr) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void OverrideBoxesCanBeSeen(std::optional<bool> seen) {
    boxesSeenOverride = seen;
}

}  // namespace keytrig::app
