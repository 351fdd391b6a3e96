#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace keytrig::app {

// What the status bar's message pane says instead of "Ready" when the program has news.
enum class NoticeKind { NoAlsaSequencer, DeviceLost, Rescan, Panic, LeftOut };

// The notices in force: the newest one shows, each for its time (some until the program
// clears them, such as a lost device until the next device choice); with none, "Ready".
// Times are steady milliseconds, given by the caller.
class StatusNotices {
  public:
    // Posts a notice of this kind, in place of one of the same kind; forMs 0 keeps it until
    // Clear.
    void Post(NoticeKind kind, const QString& text, int64_t nowMs, int64_t forMs);
    void Clear(NoticeKind kind);
    // The newest notice still in force, or empty.
    QString Current(int64_t nowMs) const;

  private:
    struct Notice {
        NoticeKind kind;
        QString text;
        uint64_t order;   // later posts are newer
        int64_t untilMs;  // 0: until cleared
    };
    std::vector<Notice> notices_;
    uint64_t posted_ = 0;
};

}  // namespace keytrig::app
