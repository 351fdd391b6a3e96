#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JackPeriods.h"
#include "MidiBytes.h"
#include "keytrig/midi/port/SpscRing.h"

namespace keytrig::test {

// Another JACK client for tests and benchmarks: an output port "out" that sends what it is
// given at the start of its next period, and an input port "in" that records every message
// with its frame time, into storage reserved up front.
class JackPeer {
  public:
    struct Received {
        jack_nframes_t frame;
        MidiBytes bytes;
    };

    explicit JackPeer(const std::string& name = "peer", std::size_t capacity = 1 << 20);
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    bool Ok() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    std::string OutPort() const { return name_ + ":out"; }
    std::string InPort() const { return name_ + ":in"; }

    // Connects two ports and waits until the connection carries (ConnectJackPorts).
    bool Connect(const std::string& from, const std::string& to);
    // Waits until a connection another client made carries (JackConnectionCarries).
    bool Carries(const std::string& from, const std::string& to) const {
        return JackConnectionCarries(client_, periods_, from, to);
    }

    // Sent at the send offset (0 unless set) of the next period; SentFrame() is that frame
    // afterwards.
    void Send(MidiBytes message);
    void SetSendOffset(jack_nframes_t offset) { sendOffset_.store(offset); }
    std::size_t SentCount() const { return sent_.load(std::memory_order_acquire); }
    jack_nframes_t SentFrame() const { return sentFrame_.load(std::memory_order_acquire); }

    std::size_t ReceivedCount() const { return received_.load(std::memory_order_acquire); }
    std::vector<Received> Taken(std::size_t first = 0) const;
    void Clear();  // only while nothing is being received

    // The periods this client has run: a server that fell behind real time runs fewer than
    // the time passed holds (it starts its count anew rather than catching up). Missed ones
    // lose what they carried (see JackPeriods).
    std::size_t Periods() const { return periods_.Run(); }
    std::size_t MissedPeriods() const { return periods_.Missed(); }
    // Whether this client has run (or missed) every period up to `frame`.
    bool RunPast(jack_nframes_t frame) const { return periods_.RunPast(frame); }

  private:
    static int OnProcess(jack_nframes_t frames, void* self) noexcept;

    std::string name_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    midi::SpscRing<MidiBytes> toSend_{1024};
    std::atomic<std::size_t> sent_{0};
    std::atomic<jack_nframes_t> sentFrame_{0};
    std::atomic<jack_nframes_t> sendOffset_{0};
    std::vector<Received> storage_;
    std::atomic<std::size_t> received_{0};
    JackPeriods periods_;
};

}  // namespace keytrig::test
