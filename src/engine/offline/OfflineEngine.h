#pragma once

#include <cstdint>

#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/engine/offline/EngineStateSnapshot.h"
#include "keytrig/engine/tick/PmQueue.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"

namespace keytrig::engine {

// The engine without its timer, for callers that run SequencerTick themselves (tests,
// benchmarks, the offline renderer): `backend` installed, its input (device kIn) and
// output (device kOut) opened as SelectDevice opens streams, PortMidi's two queues made,
// and engineActive 1. On destruction everything an engine run changes (see
// EngineStateSnapshot) is put back as it was. The backend must outlive it.
class OfflineEngine {
  public:
    static constexpr PmDeviceID kIn = 0;
    static constexpr PmDeviceID kOut = 1;

    explicit OfflineEngine(VirtualMidiBackend& backend, int32_t inputBufferSize = kInputBufferSize);
    ~OfflineEngine();
    OfflineEngine(const OfflineEngine&) = delete;
    OfflineEngine& operator=(const OfflineEngine&) = delete;

    // False when a stream could not be opened or a queue not made; the engine is then
    // left inactive.
    bool Running() const { return running_; }

  private:
    const EngineStateSnapshot saved_;
    VirtualMidiBackend& backend_;
    PortMidiStream* inStream_ = nullptr;
    PortMidiStream* outStream_ = nullptr;
    bool running_ = false;
};

}  // namespace keytrig::engine
