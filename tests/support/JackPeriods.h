#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Wait.h"

namespace keytrig::test {

// The periods a test's JACK client has run, counted on its process thread from the frames
// its cycles start at, and those the server ran no callback of it in: a client the server
// finds late or starved (a loaded machine, and the test servers run without real-time
// scheduling) misses periods, and the MIDI written for it or by it in those is lost on the
// server's side, through no fault of Keytrig's.
class JackPeriods {
  public:
    // From the process callback, with its frame count.
    void Cycle(jack_client_t* client, jack_nframes_t frames) noexcept {
        const jack_nframes_t start = jack_last_frame_time(client);
        if (run_.load(std::memory_order_relaxed) > 0) {
            const auto gap = static_cast<int32_t>(start - end_.load(std::memory_order_relaxed));
            if (gap > 0 && frames > 0) {
                missed_.store(missed_.load(std::memory_order_relaxed) +
                                  (static_cast<std::size_t>(gap) + frames - 1) / frames,
                              std::memory_order_relaxed);
            }
        }
        end_.store(start + frames, std::memory_order_release);
        run_.store(run_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    std::size_t Run() const { return run_.load(std::memory_order_acquire); }
    std::size_t Missed() const { return missed_.load(std::memory_order_relaxed); }
    // Whether a cycle has ended after `frame` (the client handled every period up to it,
    // or missed some of them).
    bool RunPast(jack_nframes_t frame) const {
        return Run() > 0 && static_cast<int32_t>(end_.load(std::memory_order_acquire) - frame) > 0;
    }

  private:
    std::atomic<std::size_t> run_{0};
    std::atomic<std::size_t> missed_{0};
    std::atomic<jack_nframes_t> end_{0};
};

// Waits until `client` sees the connection and has run two periods since: PipeWire makes the
// link a moment after jack_connect returns, and messages sent before it carries them are
// lost. Bounded; false when it does not come.
inline bool JackConnectionCarries(jack_client_t* client, const JackPeriods& periods,
                                  const std::string& from, const std::string& to) {
    const auto connected = [&] {
        jack_port_t* port = jack_port_by_name(client, from.c_str());
        return port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
    };
    if (!WaitFor(connected)) {
        return false;
    }
    const std::size_t seen = periods.Run();
    return WaitFor([&] { return periods.Run() >= seen + 2; });
}

// jack_connect once both ports are known to `client` (PipeWire's libjack learns of another
// client's port a moment after its registration, and refuses to connect it until then),
// then waits until the connection carries. False when a step does not come.
inline bool ConnectJackPorts(jack_client_t* client, const JackPeriods& periods,
                             const std::string& from, const std::string& to) {
    const auto known = [&](const std::string& port) {
        return jack_port_by_name(client, port.c_str()) != nullptr;
    };
    return WaitFor([&] { return known(from) && known(to); }) &&
           jack_connect(client, from.c_str(), to.c_str()) == 0 &&
           JackConnectionCarries(client, periods, from, to);
}

}  // namespace keytrig::test
