/*
 * Turns a set tempo or incoming clock messages into a position in pulses, gives the time at which
 * each position plays, and queues clock messages to send. Under Internal every time follows from
 * one anchor, a pulse position with its time, and the period. Under Follow each accepted pulse
 * passes through the filter and is stored with its arrival, estimate and play time, which the
 * later queries read. Reset picks the mode; on each pass Advance comes first, then DueBy tells
 * what is due and PlayTimeOf when it plays, so those two must use the same timing rule.
 */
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

// Nanoseconds a pulse at 24 pulses a quarter: 1200 tenths give 25e9 / 1200, about 20.83 ms. A
// tempo out of range counts as the default.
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
    // A due time earlier than the one queued before it is raised to that one, so the front is
    // always the earliest. A message left out does not move this limit.
    lastDueNs_ = std::max(lastDueNs_, dueNs);
    items_[(head_ + count_) % kCapacity] = {message, lastDueNs_};
    ++count_;
}

// The queue must not be empty: count_ is lowered without a check.
void ClockSendQueue::Pop() {
    head_ = (head_ + 1) % kCapacity;
    --count_;
}

void MasterClock::Reset(ClockMode mode, int64_t nowNs, int32_t tempoTenths, bool send) {
    mode_ = mode;
    send_ = send;
    // Cleared before StartInternal below, which may queue the Start message of the new run.
    out_.Clear();
    filter_.Reset();
    periodNs_ = PeriodOfTempo(tempoTenths);
    nextPos_ = 0;
    positionMoved_ = false;
    lastActivityNs_ = nowNs;
    firstRunPos_ = 0;
    heardPulse_ = false;
    // Minus infinity puts no lower limit on the first play time in OnPulse.
    lastPlayNs_ = -std::numeric_limits<double>::infinity();
    ForgetPulses();
    state_ = ClockState::Waiting;
    if (mode == ClockMode::Internal) {
        (void)StartInternal(nowNs);
    } else if (mode == ClockMode::Free) {
        state_ = ClockState::Stopped;
    }
}

void MasterClock::SetSend(bool send, int64_t nowNs) {
    if (send && !send_ && mode_ == ClockMode::Internal && Running()) {
        // Skips the pulses that passed while sending was off, which Advance would otherwise queue
        // all at once: at position 10.3 the next one sent is 11.
        nextSend_ = static_cast<int64_t>(std::ceil(PositionAt(nowNs)));
    }
    send_ = send;
}

ClockChange MasterClock::StartInternal(int64_t nowNs) {
    state_ = ClockState::Running;
    anchorPulse_ = 0;
    anchorNs_ = nowNs;
    nextSend_ = 0;
    // Queued before Advance adds pulse 0, which has the same due time, so Start goes out ahead of
    // its first pulse.
    Send(kStart, 0, 0, nowNs);
    return {KeyRestart::AtPosition, 0};
}

void MasterClock::StopInternal(int64_t nowNs) {
    if (!Running()) {
        return;
    }
    // The position is read before anchorNs_ changes, as it is computed from the old anchor. It
    // stays here as the place where the clock stands.
    anchorPulse_ = PositionAt(nowNs);
    anchorNs_ = nowNs;
    state_ = ClockState::Stopped;
    Send(kStop, 0, 0, nowNs);
}

void MasterClock::SetTempo(int32_t tempoTenths, int64_t nowNs) {
    if (Running()) {
        // Anchors the position reached at the old period before the period changes. Without this,
        // going from 120 to 60 BPM at position 10.5 would throw the clock back to 5.25.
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
    // At 120 BPM three periods are 62.5 ms, so the minimum of 250 ms holds; below 30 BPM the
    // periods decide, as with 375 ms at 20 BPM.
    return std::max(kMinTimeoutNs, static_cast<int64_t>(3 * filter_.PeriodNs()));
}

ClockChange MasterClock::OnMessage(midi::MessageWord message, int64_t timeNs, int64_t lostPulses) {
    const int status = midi::MessageStatus(message);
    if (mode_ != ClockMode::Follow) {
        return {};
    }
    const bool gap = filter_.HasPulse() && timeNs - filter_.LastArrivalNs() > TimeoutNs();
    switch (status) {
        case kClock:
            return OnPulse(timeNs, lostPulses);
        case kStart:
            // Position 0 is the next pulse, wherever the line of the old run put it.
            filter_.Restart();
            // The kept times are stored by position, and the numbering starts over. lastPlayNs_
            // stays, so the new run plays nothing before the last pulse of the old one.
            ForgetPulses();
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
            // LaunchPosition uses this to keep keys from launching at a position before the run
            // began.
            firstRunPos_ = nextPos_;
            Send(kContinue, 0, 0, timeNs);
            const bool moved = positionMoved_;
            positionMoved_ = false;
            return {moved ? KeyRestart::AtBoundary : KeyRestart::Resume, nextPos_};
        }
        case kStop:
            // Stops from Waiting too: later pulses then feed the filter but no longer set the
            // clock running, as they would from Waiting.
            if (state_ != ClockState::Stopped) {
                state_ = ClockState::Stopped;
                Send(kStop, 0, 0, timeNs);
            }
            return {};
        case kSongPosition:
            if (state_ != ClockState::Running) {
                // Two 7-bit halves, the low one first: data bytes 16 and 1 give 16 + 128 = 144
                // sixteenths.
                const int64_t sixteenths = (midi::MessageData1(message) & 0x7F) |
                                           (midi::MessageData2(message) & 0x7F) << 7;
                nextPos_ = sixteenths * kPulsesPerSixteenth;
                ForgetPulses();
                // Remembered until the clock runs again, when the keys restart at a boundary
                // instead of resuming.
                positionMoved_ = true;
                Send(kSongPosition, midi::MessageData1(message) & 0x7F,
                     midi::MessageData2(message) & 0x7F, timeNs);
            }
            return {};
        default:
            return {};
    }
}

ClockChange MasterClock::OnPulse(int64_t timeNs, int64_t lostPulses) {
    // Measured from the last pulse heard, ignored ones included: of pulses at 0, 1.5 and 3 ms the
    // third is ignored too, being 1.5 ms after the second.
    if (heardPulse_ && timeNs - lastHeardNs_ < kNoiseNs) {
        lastHeardNs_ = timeNs;
        ++pulsesIgnored_;
        return {};
    }
    heardPulse_ = true;
    lastHeardNs_ = timeNs;
    if (filter_.HasPulse() && timeNs - filter_.LastArrivalNs() > TimeoutNs()) {
        filter_.Restart();  // after a silence the old line says nothing about the new pulses
    }
    const int64_t pulses = 1 + std::max<int64_t>(lostPulses, 0);
    filter_.Add(timeNs, pulses);
    const double estimate = filter_.TimeAfterLast(0);
    const auto arrival = static_cast<double>(timeNs);
    // With smoothing of 5 ms and an estimate of 100 ms, an arrival at 103 plays at 105 and one at
    // 107 plays at 107. The outer maximum keeps play times in order, on which the search in DueBy
    // relies.
    const double play =
        std::max(smoothingNs_ > 0 ? std::max(arrival, estimate + static_cast<double>(smoothingNs_))
                                  : arrival,
                 lastPlayNs_);
    lastPlayNs_ = play;
    // Pulses the input left out are sent as well, all with one due time, and before the check for
    // Stopped, so they are passed on while the position stands.
    const int64_t sent = std::min<int64_t>(pulses, ClockSendQueue::kCapacity);
    for (int64_t i = 0; i < sent; ++i) {
        Send(kClock, 0, 0, std::llround(play));
    }
    ClockChange change;
    if (state_ == ClockState::Stopped) {
        return change;  // the tempo is followed, the position stays
    }
    if (state_ == ClockState::Waiting) {
        // A clock without Start runs from its first pulse; one that comes back after a
        // silence goes on as after a Continue (from a Song Position given meanwhile too).
        state_ = ClockState::Running;
        firstRunPos_ = nextPos_;
        change = {positionMoved_ ? KeyRestart::AtBoundary : KeyRestart::Resume, nextPos_};
        positionMoved_ = false;
    }
    lastActivityNs_ = timeNs;
    // Fills in the left-out pulses, skipping those that would be overwritten in the same loop.
    // They share arrival and play time, but their estimates step back a period each: three pulses
    // 20 ms apart get 40, 20 and 0 ms.
    const int64_t kept = std::min<int64_t>(pulses, kKeptPulses);
    for (int64_t i = pulses - kept; i < pulses; ++i) {
        const double back = static_cast<double>(pulses - 1 - i) * filter_.PeriodNs();
        kept_[(nextPos_ + i) % kKeptPulses] = {timeNs, estimate - back, play};
    }
    keptPulses_ = static_cast<int>(std::min<int64_t>(keptPulses_ + pulses, kKeptPulses));
    nextPos_ += pulses;
    return change;
}

const MasterClock::PulseTimes* MasterClock::Kept(int64_t position) const {
    // Outside this window the slot holds another position's times, so the range must be checked
    // before the index is used.
    if (position >= nextPos_ || position < nextPos_ - keptPulses_ || position < 0) {
        return nullptr;
    }
    return &kept_[position % kKeptPulses];
}

void MasterClock::Advance(int64_t nowNs, int64_t sendBeforeNs) {
    if (mode_ == ClockMode::Follow) {
        if (state_ == ClockState::Running && nowNs - lastActivityNs_ > TimeoutNs()) {
            // Waiting rather than Stopped, so the next pulse sets the clock running again without
            // a Continue. No Stop message is sent.
            state_ = ClockState::Waiting;
        }
        return;
    }
    if (mode_ != ClockMode::Internal || !Running() || !send_) {
        return;
    }
    for (;;) {
        // Computed from the anchor for each pulse, so rounding does not add up. A pulse that finds
        // the queue full still counts as sent and is not tried again.
        const int64_t dueNs = InternalTimeOf(static_cast<double>(nextSend_));
        if (dueNs >= sendBeforeNs) {
            return;
        }
        Send(kClock, 0, 0, dueNs);
        ++nextSend_;
    }
}

int64_t MasterClock::LastPulse(int64_t nowNs) const {
    if (mode_ == ClockMode::Internal) {
        // While stopped, PositionAt would go on counting from the anchor, so the frozen position
        // is used.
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

int64_t MasterClock::InternalTimeOf(double position) const {
    return anchorNs_ + std::llround((position - anchorPulse_) * periodNs_);
}

double MasterClock::PositionAt(int64_t timeNs) const {
    if (mode_ == ClockMode::Internal) {
        return anchorPulse_ + static_cast<double>(timeNs - anchorNs_) / periodNs_;
    }
    const PulseTimes* last = Kept(nextPos_ - 1);
    if (last == nullptr) {
        return static_cast<double>(nextPos_);  // the next pulse is the first to play
    }
    const double since = static_cast<double>(timeNs - last->arrivalNs) / filter_.PeriodNs();
    // A late pulse holds the position back: 25 ms after a pulse at a 20 ms period does not count
    // as 1.25 pulses.
    return static_cast<double>(nextPos_ - 1) + std::clamp(since, 0.0, std::nextafter(1.0, 0.0));
}

MasterClock::DueRange MasterClock::DueBy(int64_t timeNs) const {
    constexpr DueRange kNone{std::numeric_limits<int64_t>::min(), 0};
    if (!Running()) {
        return kNone;
    }
    if (mode_ == ClockMode::Internal) {
        const double before = PositionAt(timeNs);
        // Due means strictly before timeNs, hence not a plain floor: 12.3 gives pulse 12 and 0.3,
        // but exactly 12 gives pulse 11 and 1, leaving pulse 12 for later.
        const double whole = std::ceil(before) - 1;
        return {static_cast<int64_t>(whole), before - whole};
    }
    if (keptPulses_ == 0) {
        return kNone;
    }
    const auto horizon = static_cast<double>(timeNs);
    const int64_t first = nextPos_ - keptPulses_;
    int64_t n = nextPos_ - 1;
    // Goes back from the newest pulse to the latest one that plays before the horizon.
    while (n >= first && Kept(n)->playNs >= horizon) {
        --n;
    }
    if (n < first) {
        // No kept pulse is due yet, but older positions still are; PlayTimeOf gives those nowNs.
        return {first - 1, 0};
    }
    const auto smoothing = static_cast<double>(smoothingNs_);
    const PulseTimes* next = Kept(n + 1);
    // The next pulse has come, so what lies before it is due even if the estimate would put it
    // later.
    if (next != nullptr && static_cast<double>(next->arrivalNs) + smoothing < horizon) {
        return {n, 1};
    }
    // Solves PlayTimeOf's estimate for the fraction: estimate 100, smoothing 5, period 20 and
    // horizon 115 ms give 0.5. A change to one formula needs the same change in the other.
    return {n,
            std::clamp((horizon - smoothing - Kept(n)->estimateNs) / filter_.PeriodNs(), 0.0, 1.0)};
}

int64_t MasterClock::PlayTimeOf(int64_t pulse, int32_t num, int32_t den, int64_t nowNs) const {
    const double fraction = static_cast<double>(num) / static_cast<double>(den);
    if (mode_ == ClockMode::Internal) {
        return InternalTimeOf(static_cast<double>(pulse) + fraction);
    }
    const PulseTimes* kept = Kept(pulse);
    if (kept == nullptr) {
        return nowNs;
    }
    if (num == 0) {
        return std::llround(kept->playNs);
    }
    const auto smoothing = static_cast<double>(smoothingNs_);
    double time = std::max(static_cast<double>(kept->arrivalNs),
                           kept->estimateNs + fraction * filter_.PeriodNs() + smoothing);
    if (const PulseTimes* next = Kept(pulse + 1)) {
        // An early next pulse pulls the positions before it forward: half of a 20 ms period after
        // 100 ms is 110, but with the next pulse in at 108 and no smoothing it plays at 108.
        time = std::min({time, static_cast<double>(next->arrivalNs) + smoothing, next->playNs});
    }
    return std::llround(std::max(time, kept->playNs));
}

int64_t MasterClock::LastPlayTime(int64_t timeNs) const {
    const PulseTimes* last = mode_ == ClockMode::Follow ? Kept(nextPos_ - 1) : nullptr;
    return last != nullptr ? std::max<int64_t>(timeNs, std::llround(last->playNs)) : timeNs;
}

int64_t MasterClock::BoundaryAtOrAfter(int64_t position, int32_t grid) {
    const int64_t g = std::max<int32_t>(grid, 1);
    // Integer division rounds toward zero, so negative positions are rounded down by hand: -5 on a
    // grid of 4 gives -8 below and -4 as the result.
    const int64_t below = position >= 0 ? position / g * g : -((-position + g - 1) / g) * g;
    return below == position ? below : below + g;
}

int64_t MasterClock::LaunchPosition(int64_t timeNs, int32_t grid) const {
    const int64_t g = std::max<int32_t>(grid, 1);
    const double position = PositionAt(timeNs);
    const auto below = static_cast<int64_t>(std::floor(position / static_cast<double>(g))) * g;
    const double since = position - static_cast<double>(below);
    int64_t launch = below + g;
    // On a grid of 24 at 120 BPM, position 49 is 20.8 ms past 48 and launches there; position 50
    // is 41.7 ms past, over the grace time, and waits for 72.
    if (since < 1e-6 || (since < static_cast<double>(g) / 8 &&
                         since * PeriodNs() <= static_cast<double>(kLaunchGraceNs))) {
        launch = below;
    }
    return std::max(launch, firstRunPos_);
}

}  // namespace keytrig::engine
