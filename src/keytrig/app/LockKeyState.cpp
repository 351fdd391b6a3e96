/*
 * Asks the platform for the three lock keys at each call: GetKeyState on Windows, the named XKB
 * indicators under X11. An empty result means the state cannot be told, which is not the same as
 * all three keys being off.
 */
#include "keytrig/app/LockKeyState.h"

#include <QGuiApplication>
#include <array>

#if defined(_WIN32)
#include <windows.h>
#elif defined(KEYTRIG_HAVE_XKB)
#include <X11/XKBlib.h>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace keytrig::app {

#if defined(KEYTRIG_HAVE_XKB)
namespace {
constexpr const char* kIndicatorNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};

// A name the server does not know is None and counts as off, as does a failed query.
bool IndicatorOn(Display* display, Atom name) {
    Bool on = False;
    return name != None &&
           XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr) == True &&
           on == True;
}

// Whether each indicator is on; the names are looked up once per display.
std::array<bool, 3> IndicatorsOn(Display* display) {
    // Atoms are numbers given out by one X server, so those kept here hold only for the display
    // they were looked up on.
    static Display* namedFor = nullptr;
    static Atom names[3] = {None, None, None};
    if (namedFor != display) {
        for (int i = 0; i < 3; ++i) {
            names[i] = XInternAtom(display, kIndicatorNames[i], True);  // only known names
        }
        namedFor = display;
    }
    return {IndicatorOn(display, names[0]), IndicatorOn(display, names[1]),
            IndicatorOn(display, names[2])};
}
}  // namespace
#endif

std::optional<LockKeys> ReadLockKeys() {
#if defined(_WIN32)
    // The low bit is the toggle state; the high bit would tell whether the key is held down.
    return LockKeys{(GetKeyState(VK_CAPITAL) & 1) != 0, (GetKeyState(VK_NUMLOCK) & 1) != 0,
                    (GetKeyState(VK_SCROLL) & 1) != 0};
#elif defined(KEYTRIG_HAVE_XKB)
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) {
        return std::nullopt;
    }
    const std::array<bool, 3> on = IndicatorsOn(display);
    return LockKeys{on[0], on[1], on[2]};
#else
    return std::nullopt;
#endif
}

}  // namespace keytrig::app
