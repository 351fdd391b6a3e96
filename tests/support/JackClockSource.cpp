/*
 * Runs a JACK client whose process callback writes planned MIDI messages to its output port at
 * frames counted from one start. The test thread sets the plan, then arms the source; from there
 * the callback advances the start frame and plan position and publishes both through atomics.
 */
#include "JackClockSource.h"

#include <jack/midiport.h>

#include <algorithm>

#include "keytrig/midi/jack/JackBufferOrder.h"

namespace keytrig::test {

JackClockSource::JackClockSource(const std::string& name) : name_(name) {
    jack_status_t status;
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackClockSource::OnProcess, this);
    // Any failure leaves client_ null, which Ok() reports and the destructor checks.
    if (out_ == nullptr || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackClockSource::~JackClockSource() {
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

void JackClockSource::Arm() {
    next_.store(0, std::memory_order_relaxed);
    start_.store(-1, std::memory_order_relaxed);
    // Stored last, with release, so a callback that sees armed_ true also sees the resets and the
    // plan.
    armed_.store(true, std::memory_order_release);
}

int JackClockSource::OnProcess(jack_nframes_t frames, void* self) noexcept {
    auto& source = *static_cast<JackClockSource*>(self);
    void* buffer = jack_port_get_buffer(source.out_, frames);
    midi::TakeJackBuffer(buffer);
    jack_midi_clear_buffer(buffer);
    source.periods_.Cycle(source.client_, frames);
    if (!source.armed_.load(std::memory_order_acquire)) {
        midi::HandOnJackBuffer(buffer);
        return 0;
    }
    const int64_t cycle = jack_last_frame_time(source.client_);
    if (source.start_.load(std::memory_order_relaxed) < 0) {
        source.start_.store(cycle, std::memory_order_release);
    }
    const int64_t start = source.start_.load(std::memory_order_relaxed);
    std::size_t next = source.next_.load(std::memory_order_relaxed);
    while (next < source.plan_.size()) {
        const Planned& p = source.plan_[next];
        // With start 1024 and frame 300, the cycle at 1024 gives 300, past its 256 frames; the
        // next, at 1280, gives 44.
        const int64_t offset = start + p.frame - cycle;
        // Ends the period at the first later message, so the plan must ascend by frame.
        if (offset >= static_cast<int64_t>(frames)) {
            break;
        }
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(std::max<int64_t>(offset, 0)),
                              p.bytes, p.size);
        ++next;
    }
    source.next_.store(next, std::memory_order_release);
    midi::HandOnJackBuffer(buffer);
    return 0;
}

}  // namespace keytrig::test
