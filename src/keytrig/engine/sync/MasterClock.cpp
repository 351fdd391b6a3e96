#include "keytrig/engine/sync/MasterClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keytrig::engine {

using namespace model;

namespace {
constexpr int kClock = 0xF8;
constexpr int kStart = 0xFA;
constexpr int kContinue = 0xFB;
constexpr int kStop = 0xFC;
constexpr int kSongPosition = 0xF2;

double PeriodOfTempo(int32_t tempoTenths) {
    return 25e9 /
           static_cast<double>(IsTempoTenths(tempoTenths) ? tempoTenths : kDefaultTempoTenths);
}
}  // namespace

void ClockSendQueue::Push(midi::MessageWord message, int64_t dueNs) {
    if (count_ == kCapacity) {
        ++leftOut_;
        return;
    }
    items_[(head_ + count_) % kCapacity] = {message, dueNs};
    ++count_;
}

void ClockSendQueue::Pop() {
    head_ = (head_ + 1) % kCapacity;
    --count_;
}

void MasterClock::Reset(ClockMode mode, int64_t nowNs, int32_t tempoTenths, bool send) {
    mode_ = mode;
    send_ = send;
    out_.Clear();
    filter_.Reset();
    periodNs_ = PeriodOfTempo(tempoTenths);
    nextPos_ = 0;
    positionMoved_ = false;
    lastActivityNs_ = nowNs;
    firstRunPos_ = 0;
    state_ = ClockState::Waiting;
    if (mode == ClockMode::Internal) {
        (void)StartInternal(nowNs);
    } else if (mode == ClockMode::Free) {
        state_ = ClockState::Stopped;
    }
}

void MasterClock::SetSend(bool send, int64_t nowNs) {
    if (send && !send_ && mode_ == ClockMode::Internal && Running()) {
        nextSend_ = static_cast<int64_t>(std::ceil(PositionAt(nowNs)));
    }
    send_ = send;
}

ClockChange MasterClock::StartInternal(int64_t nowNs) {
    state_ = ClockState::Running;
    anchorPulse_ = 0;
    anchorNs_ = nowNs;
    nextSend_ = 0;
    Send(kStart, 0, 0, nowNs);
    return {KeyRestart::AtPosition, 0};
}

void MasterClock::StopInternal(int64_t nowNs) {
    if (!Running()) {
        return;
    }
    anchorPulse_ = PositionAt(nowNs);
    anchorNs_ = nowNs;
    state_ = ClockState::Stopped;
    Send(kStop, 0, 0, nowNs);
}

void MasterClock::SetTempo(int32_t tempoTenths, int64_t nowNs) {
    if (Running()) {
        anchorPulse_ = PositionAt(nowNs);
        anchorNs_ = nowNs;
    }
    periodNs_ = PeriodOfTempo(tempoTenths);
}

void MasterClock::Send(int status, int data1, int data2, int64_t dueNs) {
    if (send_) {
        out_.Push(midi::MakeMessage(status, data1, data2), dueNs);
    }
}

int64_t MasterClock::TimeoutNs() const {
    return std::max(kMinTimeoutNs, static_cast<int64_t>(3 * filter_.PeriodNs()));
}

ClockChange MasterClock::OnMessage(midi::MessageWord message, int64_t timeNs) {
    const int status = midi::MessageStatus(message);
    if (mode_ != ClockMode::Follow) {
        return {};
    }
    const bool gap = filter_.HasPulse() && timeNs - filter_.LastArrivalNs() > TimeoutNs();
    switch (status) {
        case kClock:
            return OnPulse(timeNs);
        case kStart:
            if (gap) {
                filter_.Restart();
            }
            positionMoved_ = false;
            nextPos_ = 0;
            firstRunPos_ = 0;
            state_ = ClockState::Running;
            lastActivityNs_ = timeNs;
            Send(kStart, 0, 0, timeNs);
            return {KeyRestart::AtPosition, 0};
        case kContinue: {
            if (state_ == ClockState::Running) {
                return {};
            }
            if (gap) {
                filter_.Restart();
            }
            state_ = ClockState::Running;
            lastActivityNs_ = timeNs;
            firstRunPos_ = nextPos_;
            Send(kContinue, 0, 0, timeNs);
            const bool moved = positionMoved_;
            positionMoved_ = false;
            return {moved ? KeyRestart::AtBoundary : KeyRestart::Resume, nextPos_};
        }
        case kStop:
            if (state_ != ClockState::Stopped) {
                state_ = ClockState::Stopped;
                Send(kStop, 0, 0, timeNs);
            }
            return {};
        case kSongPosition:
            if (state_ != ClockState::Running) {
                const int64_t sixteenths = (midi::MessageData1(message) & 0x7F) |
                                           (midi::MessageData2(message) & 0x7F) << 7;
                nextPos_ = sixteenths * kPulsesPerSixteenth;
                positionMoved_ = true;
                Send(kSongPosition, midi::MessageData1(message) & 0x7F,
                     midi::MessageData2(message) & 0x7F, timeNs);
            }
            return {};
        default:
            return {};
    }
}

ClockChange MasterClock::OnPulse(int64_t timeNs) {
    if (filter_.HasPulse() && timeNs - filter_.LastArrivalNs() > TimeoutNs()) {
        filter_.Restart();  // after a silence the old line says nothing about the new pulses
    }
    const int pulses = filter_.Add(timeNs);
    const int64_t dueNs =
        std::max(timeNs, static_cast<int64_t>(std::llround(filter_.TimeAfterLast(0))));
    for (int i = 0; i < pulses; ++i) {
        Send(kClock, 0, 0, dueNs);
    }
    ClockChange change;
    if (state_ == ClockState::Stopped) {
        return change;  // the tempo is followed, the position stays
    }
    if (state_ == ClockState::Waiting) {
        // A clock without Start runs from its first pulse; one that comes back after a
        // silence goes on as after a Continue.
        state_ = ClockState::Running;
        firstRunPos_ = nextPos_;
        change = {KeyRestart::Resume, nextPos_};
    }
    lastActivityNs_ = timeNs;
    nextPos_ += pulses;
    return change;
}

void MasterClock::Advance(int64_t nowNs, int64_t sendBeforeNs) {
    if (mode_ == ClockMode::Follow) {
        if (state_ == ClockState::Running && nowNs - lastActivityNs_ > TimeoutNs()) {
            state_ = ClockState::Waiting;
        }
        return;
    }
    if (mode_ != ClockMode::Internal || !Running() || !send_) {
        return;
    }
    for (;;) {
        int64_t dueNs;
        if (!TimeOf(nextSend_, 0, 1, dueNs) || dueNs >= sendBeforeNs) {
            return;
        }
        Send(kClock, 0, 0, dueNs);
        ++nextSend_;
    }
}

int64_t MasterClock::LastPulse(int64_t nowNs) const {
    if (mode_ == ClockMode::Internal) {
        const double position = Running() ? PositionAt(nowNs) : anchorPulse_;
        return static_cast<int64_t>(std::floor(position));
    }
    return nextPos_ - 1;
}

double MasterClock::PeriodNs() const {
    return mode_ == ClockMode::Internal ? periodNs_ : filter_.PeriodNs();
}

double MasterClock::Bpm() const {
    return 2.5e9 / PeriodNs();
}

bool MasterClock::TimeOf(int64_t pulse, int64_t num, int64_t den, int64_t& timeNs) const {
    if (!Running()) {
        return false;
    }
    const double fraction = static_cast<double>(num) / static_cast<double>(den);
    if (mode_ == ClockMode::Internal) {
        timeNs = anchorNs_ +
                 std::llround((static_cast<double>(pulse) + fraction - anchorPulse_) * periodNs_);
        return true;
    }
    if (!filter_.HasPulse() || pulse > nextPos_ || (pulse == nextPos_ && num > 0) ||
        (pulse == nextPos_ && filter_.Count() < 2)) {
        return false;
    }
    timeNs =
        std::llround(filter_.TimeAfterLast(static_cast<double>(pulse - nextPos_ + 1) + fraction));
    return true;
}

double MasterClock::PositionAt(int64_t timeNs) const {
    if (mode_ == ClockMode::Internal) {
        return anchorPulse_ + static_cast<double>(timeNs - anchorNs_) / periodNs_;
    }
    if (!filter_.HasPulse()) {
        return static_cast<double>(nextPos_);
    }
    return static_cast<double>(nextPos_ - 1) +
           (static_cast<double>(timeNs) - filter_.TimeAfterLast(0)) / filter_.PeriodNs();
}

MasterClock::DueRange MasterClock::DueBy(int64_t timeNs) const {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    if (!Running() || (mode_ == ClockMode::Follow && !filter_.HasPulse())) {
        return {kNone, kNone, 0, 0};
    }
    const double before = PositionAt(timeNs);
    if (mode_ == ClockMode::Internal) {
        return {before, std::numeric_limits<double>::infinity(),
                static_cast<double>(anchorNs_) - anchorPulse_ * periodNs_, periodNs_};
    }
    // Up to the next pulse, and onto it once the tempo is known.
    const auto next = static_cast<double>(nextPos_);
    const double period = filter_.PeriodNs();
    return {before, filter_.Count() >= 2 ? next : std::nextafter(next, kNone),
            filter_.TimeAfterLast(0) - (next - 1) * period, period};
}

int64_t MasterClock::BoundaryAtOrAfter(int64_t position, int32_t grid) {
    const int64_t g = std::max<int32_t>(grid, 1);
    const int64_t below = position >= 0 ? position / g * g : -((-position + g - 1) / g) * g;
    return below == position ? below : below + g;
}

int64_t MasterClock::LaunchPosition(int64_t timeNs, int32_t grid) const {
    const int64_t g = std::max<int32_t>(grid, 1);
    const double position = PositionAt(timeNs);
    const auto below = static_cast<int64_t>(std::floor(position / static_cast<double>(g))) * g;
    const double since = position - static_cast<double>(below);
    int64_t launch = below + g;
    if (since < 1e-6 || (since < static_cast<double>(g) / 8 &&
                         since * PeriodNs() <= static_cast<double>(kLaunchGraceNs))) {
        launch = below;
    }
    return std::max(launch, firstRunPos_);
}

}  // namespace keytrig::engine
