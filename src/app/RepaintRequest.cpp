/*
 * Coalesces repaint requests with two atomics: a target window, and a flag that the first request
 * sets and the window's own call clears.
 */
#include "keytrig/app/RepaintRequest.h"

#include <QCoreApplication>
#include <QWidget>
#include <atomic>

namespace keytrig::app {

namespace {
std::atomic<QWidget*> repaintTarget{nullptr};
std::atomic<bool> repaintPending{false};

}  // namespace

void PostRepaintRequest() noexcept {
    QWidget* window = repaintTarget.load(std::memory_order_acquire);
    if (window == nullptr || repaintPending.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    QCoreApplication::postEvent(window, new QEvent(RepaintEventType()));
}

QEvent::Type RepaintEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetRepaintTarget(QWidget* window) {
    RepaintEventType();  // registered here, not first on the timer thread
    // Cleared before the window is published, so a flag left set for an earlier window cannot hold
    // back the new one's first event.
    repaintPending.store(false, std::memory_order_relaxed);
    repaintTarget.store(window, std::memory_order_release);
}

void RepaintRequestTaken() {
    repaintPending.store(false, std::memory_order_release);
}

}  // namespace keytrig::app
