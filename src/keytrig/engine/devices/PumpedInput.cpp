/*
 * Passes events from a source to a reader on another thread through a ring, and lets the reader
 * take only those within its time limit.
 */
#include "keytrig/engine/devices/PumpedInput.h"

namespace keytrig::engine {

PumpedInput::PumpedInput(std::unique_ptr<midi::MidiInput> source)
    : source_(std::move(source)), ring_(kRingSize) {}

void PumpedInput::Pump() {
    for (;;) {
        // An event still held goes first: reading again would overwrite it and lose it.
        if (!holding_ && !source_->Read(held_)) {
            return;
        }
        holding_ = !ring_.Push(held_);
        if (holding_) {
            return;
        }
    }
}

bool PumpedInput::Read(midi::InputEvent& event) {
    const midi::InputEvent* front = ring_.Peek();
    if (front == nullptr || front->timeNs > limitNs_) {
        return false;
    }
    event = *front;
    event.timeNs += shiftNs_;
    ring_.Pop();
    return true;
}

}  // namespace keytrig::engine
