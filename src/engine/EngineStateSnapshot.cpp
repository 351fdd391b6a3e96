/*
 * Saves the engine's global play state, MIDI set-up and runtime fields when an EngineStateSnapshot
 * is made and writes them back when it is destroyed, which undoes what the code in between did to
 * those fields. Queues and streams are saved as pointers, not duplicated, so they must outlast the
 * snapshot. ResetEngineStateToProcessStart gives the runtime and MIDI fields fixed starting
 * values; called while a snapshot lives, it lets code start from a known state and the earlier one
 * still come back.
 */
#include "EngineStateSnapshot.h"

#include <algorithm>
#include <iterator>

#include "DeviceLoss.h"
#include "EngineState.h"
#include "MidiSetup.h"

namespace keytrig::engine {

using namespace model;

// The brace lists fill the saved structs by position, so a new field must stand here in the order
// of its declaration, and needs its own line in the destructor to be put back. The fields are read
// one after another without a lock; they form one consistent state only if no tick changes them
// meanwhile.
EngineStateSnapshot::EngineStateSnapshot()
    : runtime_{engineRuntime.toEngineQueue,
               engineRuntime.fromEngineQueue,
               engineRuntime.repaintHook.load(),
               engineRuntime.sequencerKeyIndex,
               engineRuntime.inputEventsRead.load(),
               engineRuntime.messagesSent.load(),
               {},
               engineRuntime.deviceMenu,
               engineRuntime.deviceSelectBusy,
               engineRuntime.engineHeld,
               {engineRuntime.lostDevices[0], engineRuntime.lostDevices[1]},
               engineRuntime.changedOnly.load(),
               engineRuntime.forgetRequested.load(),
               {},
               engineRuntime.backend.load(),
               engineRuntime.tickObserver.load(),
               engineRuntime.tickIdealTimeNs.load(),
               TakeDeviceLoss(),
               engineRuntime.deviceLostObserver.load()},
      engineActive_(engineActive),
      setup_{midiSetup.midiInChannel,    midiSetup.midiOutChannel,   midiSetup.inNoteOnStatus,
             midiSetup.inNoteOffStatus,  midiSetup.outControlStatus, midiSetup.outNoteOnStatus,
             midiSetup.outNoteOffStatus, midiSetup.midiInDevice,     midiSetup.midiOutDevice,
             midiSetup.midiInStream,     midiSetup.midiOutStream,    midiSetup.inputOpen,
             midiSetup.outputOpen},
      patternMode_(patternSettings.patternMode),
      startStep_(patternSettings.startStep),
      endStep_(patternSettings.endStep) {
    // An array cannot be initialised from another array in a brace list, so the two array members
    // start as {} above and are filled here.
    std::copy(std::begin(engineRuntime.audioInSoundingNote),
              std::end(engineRuntime.audioInSoundingNote),
              std::begin(runtime_.audioInSoundingNote));
    std::copy(std::begin(engineRuntime.lastSentValue), std::end(engineRuntime.lastSentValue),
              std::begin(runtime_.lastSentValue));
    // Only these five play fields of each key are saved. A change to another field of a KeySetting
    // outlasts the snapshot.
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = keySettings[k];
        keys_[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes,
                    key.currentStep};
    }
}

// Snapshots that overlap must end in the reverse order of their making, as nested scopes do;
// otherwise the older state is overwritten by the newer one.
EngineStateSnapshot::~EngineStateSnapshot() {
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = keySettings[k];
        key.active = keys_[k].active;
        key.tickCount = keys_[k].tickCount;
        key.loopCount = keys_[k].loopCount;
        key.heldAudioInNotes = keys_[k].heldAudioInNotes;
        key.currentStep = keys_[k].currentStep;
    }
    patternSettings.patternMode = patternMode_;
    patternSettings.startStep = startStep_;
    patternSettings.endStep = endStep_;

    // Channels and status bytes are written directly, not through SetMidiInChannel and
    // SetMidiOutChannel as in the reset, so each returns exactly as it was saved.
    midiSetup.midiInChannel = setup_.midiInChannel;
    midiSetup.midiOutChannel = setup_.midiOutChannel;
    midiSetup.inNoteOnStatus = setup_.inNoteOnStatus;
    midiSetup.inNoteOffStatus = setup_.inNoteOffStatus;
    midiSetup.outControlStatus = setup_.outControlStatus;
    midiSetup.outNoteOnStatus = setup_.outNoteOnStatus;
    midiSetup.outNoteOffStatus = setup_.outNoteOffStatus;
    midiSetup.midiInDevice = setup_.midiInDevice;
    midiSetup.midiOutDevice = setup_.midiOutDevice;
    // The stream pointers return together with their open flags. Nothing is opened or closed here,
    // so a stream opened during the snapshot's life has to be closed by whoever opened it, before
    // its pointer is replaced.
    midiSetup.midiInStream = setup_.midiInStream;
    midiSetup.midiOutStream = setup_.midiOutStream;
    midiSetup.inputOpen = setup_.inputOpen;
    midiSetup.outputOpen = setup_.outputOpen;

    engineRuntime.toEngineQueue = runtime_.toEngineQueue;
    engineRuntime.fromEngineQueue = runtime_.fromEngineQueue;
    engineRuntime.repaintHook = runtime_.repaintHook;
    engineRuntime.sequencerKeyIndex = runtime_.sequencerKeyIndex;
    engineRuntime.inputEventsRead = runtime_.inputEventsRead;
    engineRuntime.messagesSent = runtime_.messagesSent;
    std::copy(std::begin(runtime_.audioInSoundingNote), std::end(runtime_.audioInSoundingNote),
              std::begin(engineRuntime.audioInSoundingNote));
    engineRuntime.deviceMenu = runtime_.deviceMenu;
    engineRuntime.deviceSelectBusy = runtime_.deviceSelectBusy;
    engineRuntime.engineHeld = runtime_.engineHeld;
    engineRuntime.lostDevices[0] = runtime_.lostDevices[0];
    engineRuntime.lostDevices[1] = runtime_.lostDevices[1];
    std::copy(std::begin(runtime_.lastSentValue), std::end(runtime_.lastSentValue),
              std::begin(engineRuntime.lastSentValue));
    engineRuntime.forgetRequested = runtime_.forgetRequested;
    engineRuntime.changedOnly = runtime_.changedOnly;
    engineRuntime.backend = runtime_.backend;
    engineRuntime.tickObserver = runtime_.tickObserver;
    engineRuntime.tickIdealTimeNs = runtime_.tickIdealTimeNs;
    engineRuntime.deviceLostObserver = runtime_.deviceLostObserver;
    // Counterpart of the TakeDeviceLoss call in the constructor.
    PutBackDeviceLoss(runtime_.deviceLoss);
    // Last, so the engine runs again only on what was put back.
    engineActive = engineActive_;
}

// Call it with no tick running, since the fields are rewritten one by one without a lock. It drops
// the queue and stream pointers without destroying or closing what they point to; the owner, or a
// snapshot taken earlier, must still hold them. keySettings and patternSettings are not assigned
// here.
void ResetEngineStateToProcessStart() {
    engineActive = 0;
    engineRuntime.toEngineQueue = nullptr;
    engineRuntime.fromEngineQueue = nullptr;
    engineRuntime.repaintHook = nullptr;
    engineRuntime.sequencerKeyIndex = 0;
    engineRuntime.inputEventsRead = 0;
    engineRuntime.messagesSent = 0;
    std::fill(std::begin(engineRuntime.audioInSoundingNote),
              std::end(engineRuntime.audioInSoundingNote), 0);
    engineRuntime.deviceMenu = nullptr;
    engineRuntime.deviceSelectBusy = 0;
    engineRuntime.engineHeld = 0;
    engineRuntime.lostDevices[0].clear();
    engineRuntime.lostDevices[1].clear();
    engineRuntime.changedOnly = false;
    engineRuntime.forgetRequested = false;
    std::fill(std::begin(engineRuntime.lastSentValue), std::end(engineRuntime.lastSentValue), 0);
    engineRuntime.backend = nullptr;
    engineRuntime.tickObserver = nullptr;
    engineRuntime.tickIdealTimeNs = 0;
    ClearDeviceLost();
    engineRuntime.deviceLostObserver = nullptr;
    // The channels go through their setters; the status bytes get no assignment of their own in
    // this function.
    SetMidiInChannel(1);
    SetMidiOutChannel(1);
    // No device is -1 and not 0, because PortMidi numbers its devices from 0.
    midiSetup.midiInDevice = -1;
    midiSetup.midiOutDevice = -1;
    midiSetup.midiInStream = nullptr;
    midiSetup.midiOutStream = nullptr;
    midiSetup.inputOpen = 0;
    midiSetup.outputOpen = 0;
}

}  // namespace keytrig::engine
