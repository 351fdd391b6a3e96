/*
 * Runs a JACK client that sends queued MIDI messages and records incoming ones with their frame
 * times. The test thread pushes into a ring that the process callback drains; the callback fills
 * preallocated storage and publishes how far it got through an atomic count. Readers go by the
 * counts: an entry or a sent frame is valid once its count has been seen to rise.
 */
#include "JackPeer.h"

#include <jack/midiport.h>

#include <algorithm>

#include "keytrig/midi/jack/JackBufferOrder.h"

namespace keytrig::test {

using namespace midi;

JackPeer::JackPeer(const std::string& name, std::size_t capacity) : storage_(capacity) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    // The server may change a requested name that is already taken, so port names are built from
    // the one it gave.
    name_ = jack_get_client_name(client_);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &OnProcess, this);
    if (out_ == nullptr || in_ == nullptr || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackPeer::~JackPeer() {
    if (client_ != nullptr) {
        jack_client_close(client_);
    }
}

bool JackPeer::Connect(const std::string& from, const std::string& to) {
    return ConnectJackPorts(client_, periods_, from, to);
}

void JackPeer::Send(MidiBytes message) {
    toSend_.Push(message);
}

std::vector<JackPeer::Received> JackPeer::Taken(std::size_t first) const {
    const std::size_t count = std::min(ReceivedCount(), storage_.size());
    if (first >= count) {
        return {};
    }
    return {storage_.begin() + static_cast<std::ptrdiff_t>(first),
            storage_.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Only the count goes back to zero. A callback running at the same time could store its own older
// count over it, hence the need for quiet.
void JackPeer::Clear() {
    received_.store(0, std::memory_order_release);
}

int JackPeer::OnProcess(jack_nframes_t frames, void* self) noexcept {
    auto& peer = *static_cast<JackPeer*>(self);
    const jack_nframes_t start = jack_last_frame_time(peer.client_);
    void* out = jack_port_get_buffer(peer.out_, frames);
    TakeJackBuffer(out);
    jack_midi_clear_buffer(out);
    MidiBytes message{};
    std::size_t sent = 0;
    // Keeps the offset inside the period: 300 in a period of 256 frames becomes 255. Messages
    // drained in one cycle share this offset.
    const jack_nframes_t offset = std::min(peer.sendOffset_.load(), frames - 1);
    while (peer.toSend_.Take(message)) {
        const jack_midi_data_t bytes[3] = {static_cast<jack_midi_data_t>(message.status),
                                           static_cast<jack_midi_data_t>(message.data1),
                                           static_cast<jack_midi_data_t>(message.data2)};
        jack_midi_event_write(out, offset, bytes, 3);
        ++sent;
    }
    HandOnJackBuffer(out);
    if (sent > 0) {
        peer.sentFrame_.store(start + offset, std::memory_order_relaxed);
        // The release comes after the frame is stored, so a reader that sees the new SentCount()
        // also gets its SentFrame().
        peer.sent_.store(peer.sent_.load(std::memory_order_relaxed) + sent,
                         std::memory_order_release);
    }
    void* in = jack_port_get_buffer(peer.in_, frames);
    TakeJackBuffer(in);
    const uint32_t count = jack_midi_get_event_count(in);
    std::size_t received = peer.received_.load(std::memory_order_relaxed);
    // Once storage is full, further messages are dropped rather than allocating on the process
    // thread.
    for (uint32_t i = 0; i < count && received < peer.storage_.size(); ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) {
            continue;
        }
        // Messages shorter than three bytes are padded with zeros; longer ones keep their first
        // three.
        peer.storage_[received++] = {start + event.time,
                                     {event.buffer[0], event.size > 1 ? event.buffer[1] : 0,
                                      event.size > 2 ? event.buffer[2] : 0}};
    }
    HandOnJackBuffer(in);
    peer.received_.store(received, std::memory_order_release);
    peer.periods_.Cycle(peer.client_, frames);  // last: what the period carried is recorded
    return 0;
}

}  // namespace keytrig::test
