#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JackPeriods.h"

namespace keytrig::test {

// A JACK client with an output port "out" that sends planned messages (a clock, for
// example) each at its own frame, counted from the first period after Arm.
class JackClockSource {
  public:
    struct Planned {
        int64_t frame;  // from the armed start
        uint8_t bytes[3];
        uint8_t size;
    };

    explicit JackClockSource(const std::string& name);
    ~JackClockSource();
    JackClockSource(const JackClockSource&) = delete;
    JackClockSource& operator=(const JackClockSource&) = delete;

    bool Ok() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    std::string OutPort() const { return name_ + ":out"; }
    // Connects its output to `to` and waits until the connection carries.
    bool ConnectTo(const std::string& to) {
        return ConnectJackPorts(client_, periods_, OutPort(), to);
    }
    // Periods the server ran no callback of it in: what was planned for them went late.
    std::size_t MissedPeriods() const { return periods_.Missed(); }
    // Only while not armed.
    void Plan(std::vector<Planned> plan) { plan_ = std::move(plan); }
    void Arm();
    // Every planned message sent.
    bool Done() const { return next_.load(std::memory_order_acquire) >= plan_.size(); }
    // The frame the plan counts from, once armed and started; -1 before.
    int64_t StartFrame() const { return start_.load(std::memory_order_acquire); }

  private:
    static int OnProcess(jack_nframes_t frames, void* self) noexcept;

    std::string name_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::vector<Planned> plan_;
    std::atomic<bool> armed_{false};
    std::atomic<std::size_t> next_{0};
    std::atomic<int64_t> start_{-1};
    JackPeriods periods_;
};

}  // namespace keytrig::test
