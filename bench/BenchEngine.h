#pragma once

#include <cstddef>

#include "keytrig/engine/offline/OfflineEngine.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"

namespace keytrig::bench {

// The model at its defaults and the engine on virtual ports opened as the program opens
// them, with PortMidi's queues and engineActive 1, for as long as it lives. The output
// recorder wraps, so it never fills.
class BenchEngine {
  public:
    BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    std::size_t Written() const;
    void RecordTimes(bool on);

  private:
    engine::VirtualMidiBackend backend_;
    engine::OfflineEngine engine_;
};

}  // namespace keytrig::bench
