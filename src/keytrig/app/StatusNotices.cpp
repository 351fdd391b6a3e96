/*
 * Keeps at most one notice of each kind, because Post clears the old one first, and finds the
 * newest by a running count, not by time. An expired notice is only passed over; it stays stored
 * until its kind is posted again or cleared.
 */
#include "keytrig/app/StatusNotices.h"

#include <algorithm>

namespace keytrig::app {

void StatusNotices::Post(NoticeKind kind, const QString& text, int64_t nowMs, int64_t forMs) {
    Clear(kind);
    notices_.push_back({kind, text, ++posted_, forMs > 0 ? nowMs + forMs : 0});
}

void StatusNotices::Clear(NoticeKind kind) {
    std::erase_if(notices_, [kind](const Notice& notice) { return notice.kind == kind; });
}

QString StatusNotices::Current(int64_t nowMs) const {
    const Notice* newest = nullptr;
    for (const Notice& notice : notices_) {
        // Posted at 1000 for 5000 ms, a notice still shows at 5999 and no longer at 6000.
        const bool inForce = notice.untilMs == 0 || nowMs < notice.untilMs;
        if (inForce && (newest == nullptr || notice.order > newest->order)) {
            newest = &notice;
        }
    }
    return newest != nullptr ? newest->text : QString();
}

}  // namespace keytrig::app
