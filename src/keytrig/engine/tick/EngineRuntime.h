#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::engine {

class PumpedInput;

// What an engine keeps between passes besides its model. Each field is written by one
// side only, as noted.
struct EngineRuntime {
    // Timer thread: the key the current pass works on, and the ideal time of the tick
    // being run (the time its messages are due).
    int32_t sequencerKeyIndex = 0;
    int64_t tickIdealTimeNs = 0;
    // Timer thread: for the last tick of an output's cycle, where that cycle's buffer ends
    // (a write due before it still goes in it); 0 otherwise.
    int64_t cycleEndNs = 0;
    // Timer thread, plain load and store (no read-modify-write); any thread may read.
    std::atomic<uint64_t> inputEventsRead{0};
    std::atomic<uint64_t> messagesSent{0};
    // Timer thread: the Audio In note each key switched on, so its note-off reaches that
    // note even when the part's trigger note changed meanwhile, and whether that note-off is
    // owed: it waits for room on the output and goes out before anything later.
    int32_t audioInSoundingNote[model::kKeyCount] = {};
    bool noteOffOwed[model::kKeyCount] = {};
    int32_t noteOffsOwed = 0;
    // Timer thread, plain load and store; any thread may read: the steps the output had no
    // room for, left out whole.
    std::atomic<uint64_t> stepsLeftOut{0};
    // Timer thread; any thread may read: the key of the latest key-down read from the
    // input, then (release) the count of key-downs, for an editor that follows them.
    std::atomic<int32_t> lastKeyDown{-1};
    std::atomic<uint64_t> keyDowns{0};
    // User-interface thread: the devices as last listed, the open streams (written only
    // while the timer is stopped), a device change underway, and the hold.
    std::vector<midi::DeviceInfo> devices;
    std::unique_ptr<midi::MidiInput> midiInStream;
    std::unique_ptr<midi::MidiOutput> midiOutStream;
    int32_t deviceSelectBusy = 0;
    // User-interface thread, while the timer is stopped: whether the chosen output runs the
    // ticks from its own cycle (a JACK port). Then, written before the engine runs and read
    // by both tick threads: the input the timer's thread reads for the cycle (nullptr when
    // the input is the cycle's own port, or none is open).
    bool cycleDriven = false;
    PumpedInput* pumpedInput = nullptr;
    // 1 from Hold until Release or the end of a device change, so that a device change
    // cannot let the engine run under an editing dialog.
    int32_t engineHeld = 0;
    // User-interface thread: the names of chosen devices a rescan no longer found, indexed
    // by input (1) or output (0), so a later rescan can choose them again.
    std::string lostDevices[2];
    // User-interface thread: the chosen JACK port that went away, by input (1) or output
    // (0), until a port of that name comes back or another device is chosen.
    std::string goneDevices[2];
};

}  // namespace keytrig::engine
