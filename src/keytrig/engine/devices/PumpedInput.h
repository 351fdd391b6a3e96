#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "keytrig/midi/port/MidiPorts.h"
#include "keytrig/midi/port/SpscRing.h"

namespace keytrig::engine {

// An input read on one thread (the engine clock's) and taken on another (an output's
// cycle, JACK's process callback), so that no call of the input's backend, and none of
// its failures, runs on the cycle's thread. Nothing is lost between the two: what the
// ring cannot take yet stays with the pump, and the backend buffers the rest.
class PumpedInput final : public midi::MidiInput {
  public:
    static constexpr std::size_t kRingSize = 8192;

    explicit PumpedInput(std::unique_ptr<midi::MidiInput> source);

    // The pumping thread: moves what arrived into the ring.
    void Pump();
    // The reader: Read takes only events stamped up to `upToNs` (or, after
    // ReadOnToCycleEnd, up to `cycleEndNs` where that is not 0), and gives their time moved
    // by `shiftNs` (onto the reader's timeline).
    void SetReadLimit(int64_t upToNs, int64_t shiftNs, int64_t cycleEndNs = 0) {
        limitNs_ = upToNs;
        shiftNs_ = shiftNs;
        cycleEndNs_ = cycleEndNs;
    }

    bool Read(midi::InputEvent& event) override;
    uint64_t LeftOut() const override { return source_->LeftOut(); }
    uint64_t ClockPulsesLeftOut() const override { return source_->ClockPulsesLeftOut(); }
    void ReadOnToCycleEnd() override {
        if (cycleEndNs_ != 0) {
            limitNs_ = cycleEndNs_;
        }
    }

  private:
    std::unique_ptr<midi::MidiInput> source_;
    midi::SpscRing<midi::InputEvent> ring_;
    // The pump's: an event read from the source that the full ring could not take yet.
    bool holding_ = false;
    midi::InputEvent held_;
    int64_t limitNs_ = std::numeric_limits<int64_t>::max();
    int64_t shiftNs_ = 0;
    int64_t cycleEndNs_ = 0;
};

}  // namespace keytrig::engine
