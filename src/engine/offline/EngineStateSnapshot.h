#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

// Everything a run of the engine changes: the engine's runtime record, engineActive, the
// MIDI set-up, the pattern mode and step range, and each key's play state. Taken on
// construction and put back on destruction, for whoever runs the engine on borrowed
// state (OfflineEngine, the offline renderer, the wire-load analysis). A live device's
// loss is taken away for the run, whose virtual devices it must not silence, and put back.
class EngineStateSnapshot {
  public:
    EngineStateSnapshot();
    ~EngineStateSnapshot();
    EngineStateSnapshot(const EngineStateSnapshot&) = delete;
    EngineStateSnapshot& operator=(const EngineStateSnapshot&) = delete;

  private:
    struct KeyPlay {
        int32_t active, tickCount, loopCount, heldAudioInNotes, currentStep;
    };

    EngineRuntime runtime_;  // every field but the device loss, kept in deviceLoss_
    std::optional<std::string> deviceLoss_;
    int32_t engineActive_;
    model::MidiSetup setup_;
    int32_t patternMode_, startStep_, endStep_;
    KeyPlay keys_[model::kKeyCount];
};

// Puts the runtime record, engineActive and the MIDI set-up back to their state at
// process start (no queues, no hook, PortMidi, channel 1, no device, no tick time, no
// device loss or loss observer). For tests, between engine runs only.
void ResetEngineStateToProcessStart();

}  // namespace keytrig::engine
