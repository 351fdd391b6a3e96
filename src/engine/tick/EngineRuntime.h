#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/tick/PmQueue.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::engine {

class DeviceMenu;
class MidiBackend;
class TickObserver;

using RepaintHook = void (*)();

inline constexpr int kNrpnNumbers = 128;
inline constexpr std::size_t kDeviceLostTextCapacity = 512;

// Everything the engine keeps between passes besides the model's named globals: one
// record, so that a field added later is saved, restored and reset in one place
// (EngineStateSnapshot). Each field is written by one side only, as noted.
struct EngineRuntime {
    // PortMidi's two queues between the user-interface thread and the sequencer.
    PmQueue* toEngineQueue = nullptr;
    PmQueue* fromEngineQueue = nullptr;
    std::atomic<RepaintHook> repaintHook{nullptr};
    // Timer thread: the key the current pass works on.
    int32_t sequencerKeyIndex = 0;
    // Timer thread, plain load and store (no read-modify-write); any thread may read.
    std::atomic<uint64_t> inputEventsRead{0};
    std::atomic<uint64_t> messagesSent{0};
    // Timer thread: the Audio In note each key switched on, so its note-off reaches that
    // note even when the part's trigger note changed meanwhile.
    int32_t audioInSoundingNote[model::kKeyCount] = {};
    // User-interface thread: where the devices are listed, and a device choice underway.
    DeviceMenu* deviceMenu = nullptr;
    int32_t deviceSelectBusy = 0;
    // User-interface thread: 1 from HoldEngine until ReleaseEngine or the end of a device
    // change, so that a device change cannot let the engine run under an editing dialog.
    int32_t engineHeld = 0;
    // User-interface thread: the names of chosen devices a rescan no longer found, indexed
    // by input (1) or output (0), so a later rescan can choose them again.
    std::string lostDevices[2];
    // "Send Changed Values Only" (SentValueMemory): the setting, a forget asked for by any
    // thread, and the timer thread's last value sent per NRPN number (-1: unknown).
    std::atomic<bool> changedOnly{false};
    std::atomic<bool> forgetRequested{false};
    int8_t lastSentValue[kNrpnNumbers] = {};
    // Installed only while the engine is not started; nullptr is PortMidi itself.
    std::atomic<MidiBackend*> backend{nullptr};
    // Installed only while the timer is stopped.
    std::atomic<TickObserver*> tickObserver{nullptr};
    // Timer thread: the ideal time of the tick being run (TickTime.h); 0 until one runs.
    std::atomic<int64_t> tickIdealTimeNs{0};
    // A device gone while open (DeviceLoss.h), reported from any thread: claimed while a
    // report writes the text, lost once the text is complete; the observer it calls.
    std::atomic<bool> deviceLossClaimed{false};
    std::atomic<bool> deviceLost{false};
    char deviceLostText[kDeviceLostTextCapacity] = {};
    std::atomic<DeviceLostObserver> deviceLostObserver{nullptr};
};

extern EngineRuntime engineRuntime;

}  // namespace keytrig::engine
