#include "keytrig/app/RepaintRequest.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>

#include "keytrig/engine/tick/RepaintSignal.h"

namespace keytrig::app {

using namespace engine;

namespace {
// As long as the program: a tick may still be inside Request after the window stopped
// being the target, until the engine's Stop has waited it out.
RepaintSignal& Signal() {
    static RepaintSignal signal;
    return signal;
}

// Watches the signal for the current target, as the target's child (user-interface
// thread).
QPointer<QSocketNotifier> notifier;

void DeliverRepaint(QWidget* window) {
    if (Signal().Take()) {
        QEvent event(RepaintEventType());
        QCoreApplication::sendEvent(window, &event);
    }
}
}  // namespace

QEvent::Type RepaintEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostRepaintRequest() noexcept {
    Signal().Request();
}

bool SetRepaintTarget(QWidget* window) {
    delete notifier.data();
    RepaintSignal& signal = Signal();
    signal.Take();  // a request left from the last target
    if (window == nullptr) {
        return true;
    }
    if (signal.fd() < 0) {
        std::fprintf(stderr, "keytrig: the window cannot be told to repaint: %s\n",
                     signal.error().c_str());
        return false;
    }
    notifier = new QSocketNotifier(signal.fd(), QSocketNotifier::Read, window);
    QObject::connect(notifier.data(), &QSocketNotifier::activated,
                     [window] { DeliverRepaint(window); });
    return true;
}

}  // namespace keytrig::app
