#pragma once

#include <cstdint>

#include "keytrig/engine/sync/PulseFilter.h"
#include "keytrig/midi/port/MidiMessage.h"
#include "keytrig/model/ClockSettings.h"

namespace keytrig::engine {

enum class ClockState : int32_t {
    Waiting = 0,  // following, and no clock arrives (none yet, or it timed out)
    Running = 1,
    Stopped = 2,
};

// What a transport message asks of the keys that are on.
enum class KeyRestart {
    Keep,  // nothing changes for the keys
    // Every key that is on starts again from its start step at this position.
    AtPosition,
    // Every key that is on starts again from its start step at the next launch boundary
    // at or after this position.
    AtBoundary,
    // Keys that waited for the clock launch at the next boundary from here; the others go
    // on from where they froze.
    Resume,
};

struct ClockChange {
    KeyRestart restart = KeyRestart::Keep;
    int64_t position = 0;
};

// Clock messages to send, each with its due time, in order: a message is never due before
// the one queued ahead of it. Fixed room: a message that finds it full is left out.
class ClockSendQueue {
  public:
    static constexpr int kCapacity = 64;
    void Clear() {
        head_ = count_ = 0;
        lastDueNs_ = INT64_MIN;
    }
    bool Empty() const { return count_ == 0; }
    void Push(midi::MessageWord message, int64_t dueNs);
    const midi::MessageWord& FrontMessage() const { return items_[head_].message; }
    int64_t FrontDue() const { return items_[head_].dueNs; }
    void Pop();
    uint64_t LeftOut() const { return leftOut_; }

  private:
    struct Item {
        midi::MessageWord message;
        int64_t dueNs;
    };
    Item items_[kCapacity] = {};
    int head_ = 0;
    int count_ = 0;
    int64_t lastDueNs_ = INT64_MIN;
    uint64_t leftOut_ = 0;
};

// The master clock under Internal or Follow MIDI Clock: its position in pulses (24 a
// quarter note), whether it runs, and when each position is played. Under Internal the
// times come from the tempo set. Under Follow the position and transport come from the
// clock messages read from the Midi In device, and a position is played only once its
// pulse has come: at the pulse's arrival, or with smoothing L at the PulseFilter's
// estimate of its ideal time + L when that is later; a position between two pulses at the
// estimate (+ L), once the pulse before it has come and no later than the next one's
// arrival (+ L). Owned by the tick; allocates nothing.
class MasterClock {
  public:
    // Starts anew in `mode` at nowNs: Internal runs from position 0, Follow waits for
    // a clock. The period guess (and Internal's period) from tempoTenths.
    void Reset(model::ClockMode mode, int64_t nowNs, int32_t tempoTenths, bool send);
    // Sending on or off; Internal sends from the next pulse on.
    void SetSend(bool send, int64_t nowNs);
    // Follow: Clock Smoothing from the next pulse on.
    void SetSmoothing(int64_t smoothingNs) { smoothingNs_ = smoothingNs; }

    // Internal: "Start Clock" (from position 0, sending FA) and "Stop Clock" (FC).
    ClockChange StartInternal(int64_t nowNs);
    void StopInternal(int64_t nowNs);
    // Internal: a new tempo from nowNs on, the position going on from where it is.
    void SetTempo(int32_t tempoTenths, int64_t nowNs);

    // Follow: a system real-time or song position message that arrived at timeNs; for a
    // pulse, `lostPulses` more that the input says it left out just before it.
    ClockChange OnMessage(midi::MessageWord message, int64_t timeNs, int64_t lostPulses = 0);
    // Each pass, before the keys: Follow's timeout, Internal's pulses to send, those due
    // before sendBeforeNs.
    void Advance(int64_t nowNs, int64_t sendBeforeNs);

    model::ClockMode Mode() const { return mode_; }
    ClockState State() const { return state_; }
    bool Running() const { return state_ == ClockState::Running; }
    // The position of the last pulse (Follow: that arrived; Internal: begun by nowNs);
    // -1 before the first.
    int64_t LastPulse(int64_t nowNs) const;
    // The tempo: followed (the filter's, while it has one) or set, within 20..300 BPM.
    double Bpm() const;
    double PeriodNs() const;
    // Follow: pulses that came less than kNoiseNs after the one before, ignored.
    uint64_t PulsesIgnored() const { return pulsesIgnored_; }
    // The fractional position at timeNs (running only); under Follow counted from the
    // last pulse that arrived, and never beyond the next one.
    double PositionAt(int64_t timeNs) const;
    // Which positions are due by timeNs, in one look for every key: position (pulse,
    // num / den) is due when pulse < whole, or pulse == whole and num / den < fraction
    // (whole itself, num 0, included). Nothing is due while the clock stands.
    struct DueRange {
        int64_t whole;
        double fraction;
        bool Holds(int64_t pulse, int32_t num, int32_t den) const {
            return pulse < whole ||
                   (pulse == whole && (num == 0 || static_cast<double>(num) < fraction * den));
        }
    };
    DueRange DueBy(int64_t timeNs) const;
    // When a due position is played (its messages' due time); nowNs for a position older
    // than the pulses kept.
    int64_t PlayTimeOf(int64_t pulse, int32_t num, int32_t den, int64_t nowNs) const;
    // The play time of the last pulse that arrived (Follow), or timeNs when there is none:
    // a stop plays what came before it.
    int64_t LastPlayTime(int64_t timeNs) const;
    // The launch position for a key that starts at timeNs on a grid of `grid` pulses: the
    // next boundary, or the last one when it is less than an eighth of the grid (and at
    // most 30 ms) ago.
    int64_t LaunchPosition(int64_t timeNs, int32_t grid) const;
    static int64_t BoundaryAtOrAfter(int64_t position, int32_t grid);

    ClockSendQueue& SendQueue() { return out_; }
    const PulseFilter& Filter() const { return filter_; }
    // Follow: no pulse for three pulse intervals (at least this long) stops the clock.
    static constexpr int64_t kMinTimeoutNs = 250'000'000;
    static constexpr int64_t kLaunchGraceNs = 30'000'000;
    // A pass plays what is due before its ideal time and half a tick: the nearest tick.
    static constexpr int64_t kHalfTickNs = 500'000;
    // A pulse sooner than this after the one before is noise: four times 300 BPM's rate.
    static constexpr int64_t kNoiseNs = 2'080'000;
    // The pulses whose arrival and play time are kept, by position.
    static constexpr int kKeptPulses = 64;

  private:
    struct PulseTimes {
        int64_t arrivalNs;
        double estimateNs;  // the filter's estimate of its ideal time
        double playNs;      // when its position plays (never before an earlier one's)
    };
    int64_t TimeoutNs() const;
    void Send(int status, int data1, int data2, int64_t dueNs);
    ClockChange OnPulse(int64_t timeNs, int64_t lostPulses);
    // Internal: the time of position pulse + fraction.
    int64_t InternalTimeOf(double position) const;
    // Follow: the kept times of the pulse at `position`, if kept.
    const PulseTimes* Kept(int64_t position) const;
    void ForgetPulses() { keptPulses_ = 0; }

    model::ClockMode mode_ = model::ClockMode::Free;
    ClockState state_ = ClockState::Waiting;
    bool send_ = false;
    PulseFilter filter_;
    ClockSendQueue out_;
    // Follow.
    int64_t nextPos_ = 0;
    bool positionMoved_ = false;  // a Song Position Pointer while stopped
    int64_t lastActivityNs_ = 0;
    int64_t firstRunPos_ = 0;  // where it last began to run: no launch before it
    int64_t smoothingNs_ = 0;
    bool heardPulse_ = false;  // since Reset: a pulse, noise or not, at lastHeardNs_
    int64_t lastHeardNs_ = 0;
    uint64_t pulsesIgnored_ = 0;
    double lastPlayNs_ = 0;
    PulseTimes kept_[kKeptPulses] = {};  // position p at p % kKeptPulses
    int keptPulses_ = 0;                 // positions nextPos_ - keptPulses_ .. nextPos_ - 1
    // Internal: position anchorPulse_ at anchorNs_, periodNs_ a pulse.
    double anchorPulse_ = 0;
    int64_t anchorNs_ = 0;
    double periodNs_ = PulseFilter::kDefaultPeriodNs;
    int64_t nextSend_ = 0;  // Internal: the next pulse to send
};

}  // namespace keytrig::engine
