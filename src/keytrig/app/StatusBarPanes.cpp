/*
 * Builds the status bar's labels and fills them from three sources: the lock keys, polled by a
 * timer, the notices in StatusNotices, and the texts of the engine timer. The message pane holds
 * one text at a time and the last call wins: ShowPrompt and ShowText overwrite it, and
 * ShowIdleMessage brings back the newest notice or the idle text. The labels and this object are
 * children of the bar, which deletes them. The engine timer is only referred to, so it must
 * outlive the calls to ShowEngineTimer.
 */
#include "keytrig/app/StatusBarPanes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <chrono>

#include "keytrig/app/LockKeyState.h"
#include "keytrig/app/WrappedLabel.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace resources;
using namespace ui;

namespace {
// This clock never goes back, so a change of the system time neither shortens nor prolongs a
// notice.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::array<int, 3> kIndicatorStrings{kCapsIndicatorString, kNumIndicatorString,
                                               kScrollIndicatorString};
constexpr int kLockPollMs = 250;  // lock keys change in other windows too: no event tells us
}  // namespace

StatusBarPanes::StatusBarPanes(QStatusBar& bar, const clock::EngineTimer& timer)
    : QObject(&bar),
      engineTimer_(timer),
      message_(new WrappedLabel(&bar)),
      timer_(new QLabel(&bar)),
      lockPoll_(new QTimer(this)) {
    bar.addWidget(message_, 1);  // a long notice takes more lines rather than being cut
    timer_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar.addPermanentWidget(timer_);
    for (std::size_t i = 0; i < indicators_.size(); ++i) {
        QLabel* pane = new QLabel(&bar);
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const QString text = ToQString(ResourceString(kIndicatorStrings[i]));
        // Room for the text and two average characters, kept while the pane is blank, so that its
        // neighbours do not shift when a lock key changes.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) +
                              2 * pane->fontMetrics().averageCharWidth());
        bar.addPermanentWidget(pane);
        indicators_[i] = pane;
    }
    // These calls come after the loop because UpdateIndicators writes through the pointers in
    // indicators_, which are not set before it.
    ShowIdleMessage();
    ShowEngineTimer();
    UpdateIndicators();
    // Where the lock keys cannot be read at this point, no polling starts and the panes stay
    // blank.
    if (ReadLockKeys()) {
        connect(lockPoll_, &QTimer::timeout, this, &StatusBarPanes::UpdateIndicators);
        lockPoll_->start(kLockPollMs);
    }
}

void StatusBarPanes::ShowPrompt(int commandId) {
    message_->SetFullText(ToQString(CommandPrompt(commandId)));
}

void StatusBarPanes::ShowText(const QString& text) {
    message_->SetFullText(text);
}

void StatusBarPanes::ShowIdleMessage() {
    const QString notice = notices_.Current(SteadyMs());
    message_->SetFullText(notice.isEmpty() ? ToQString(ResourceString(kIdleMessageString))
                                           : notice);
}

void StatusBarPanes::PostNotice(NoticeKind kind, const QString& text, int64_t forMs) {
    notices_.Post(kind, text, SteadyMs(), forMs);
    // With a popup open the notice is stored but not shown; a later refresh shows it if it is
    // still in force.
    RefreshIdleMessage();
}

void StatusBarPanes::ClearNotice(NoticeKind kind) {
    notices_.Clear(kind);
    RefreshIdleMessage();
}

void StatusBarPanes::RefreshIdleMessage() {
    if (QApplication::activePopupWidget() == nullptr) {
        ShowIdleMessage();  // while a menu is open, its prompts
    }
}

QString StatusBarPanes::Message() const {
    return message_->FullText();
}

QString StatusBarPanes::IndicatorText(int pane) const {
    // Panes count from 1, the array from 0. Any other number makes at() throw std::out_of_range, 0
    // included, since -1 turns into the largest size_t.
    return indicators_.at(static_cast<std::size_t>(pane - 1))->text();
}

void StatusBarPanes::UpdateIndicators() {
    const LockKeys keys = ReadLockKeys().value_or(LockKeys{});
    const std::array<bool, 3> on{keys.caps, keys.num, keys.scroll};
    for (std::size_t i = 0; i < indicators_.size(); ++i) {
        indicators_[i]->setText(on[i] ? ToQString(ResourceString(kIndicatorStrings[i]))
                                      : QString());
    }
}

void StatusBarPanes::ShowEngineTimer() {
    // A refusal's reasons can be long: the pane shows the priority, the tip says why.
    timer_->setText(ToQString(engineTimer_.Summary()));
    timer_->setToolTip(ToQString(engineTimer_.Description()));
}

QString StatusBarPanes::EngineTimerText() const {
    // The full description, not the shorter summary that the pane itself shows.
    return timer_->toolTip();
}

}  // namespace keytrig::app
