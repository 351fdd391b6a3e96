#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

#include "keytrig/app/StatusNotices.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace keytrig::clock {
class EngineTimer;
}

namespace keytrig::app {

// The panes of the main window's status bar: the message pane, what the engine's timer
// runs on, then "CAP", "NUM" and "SCRL", each shown while its lock key is on and blank
// where the platform cannot tell.
class WrappedLabel;

class StatusBarPanes : public QObject {
    Q_OBJECT

  public:
    StatusBarPanes(QStatusBar& bar, const clock::EngineTimer& timer);

    // The first line of the command's prompt string, or empty when it has none.
    void ShowPrompt(int commandId);
    // Any text, such as a prompt that is not in the string table.
    void ShowText(const QString& text);
    // "Ready", or the newest notice in force.
    void ShowIdleMessage();
    // A notice that stands in for "Ready" for `forMs` (0: until cleared), shown at once
    // unless a menu is open.
    void PostNotice(NoticeKind kind, const QString& text, int64_t forMs = 0);
    void ClearNotice(NoticeKind kind);
    // Once a second: a notice whose time is up gives way, unless a menu is open.
    void RefreshIdleMessage();
    QString Message() const;
    // The text pane 1..3 shows now ("CAP", "NUM", "SCRL" or empty).
    QString IndicatorText(int pane) const;

    void UpdateIndicators();

    // The engine timer's description, read again after each start of the timer.
    void ShowEngineTimer();
    QString EngineTimerText() const;

  private:
    const clock::EngineTimer& engineTimer_;
    WrappedLabel* message_;
    QLabel* timer_;
    StatusNotices notices_;
    std::array<QLabel*, 3> indicators_;
    QTimer* lockPoll_;
};

}  // namespace keytrig::app
