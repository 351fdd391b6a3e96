/*
 * Saves the global state that an engine run changes and puts it back afterwards, or resets it for
 * tests. The constructor copies the runtime record, MIDI set-up, pattern range and each key's play
 * state, and the destructor writes them back in an order that ends with engineActive. Tempos, step
 * values, send flags and trigger notes are not saved, so a change made to them during a run stays.
 */
#include "keytrig/engine/offline/EngineStateSnapshot.h"

#include <algorithm>
#include <iterator>

#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {
// Copies every field of the record but the device loss (claimed, lost, its text), which
// goes by DeviceLoss's own rules. Only while no pass runs.
void CopyRuntime(const EngineRuntime& from, EngineRuntime& to) {
    // The fields are copied one by one because atomics cannot be copied as a whole; a field added
    // to EngineRuntime must be added here too, or it will not survive a snapshot. Queues and hooks
    // are copied as pointers, so their owners stay the same.
    to.toEngineQueue = from.toEngineQueue;
    to.fromEngineQueue = from.fromEngineQueue;
    to.repaintHook = from.repaintHook.load();
    to.sequencerKeyIndex = from.sequencerKeyIndex;
    to.inputEventsRead = from.inputEventsRead.load();
    to.messagesSent = from.messagesSent.load();
    std::copy(std::begin(from.audioInSoundingNote), std::end(from.audioInSoundingNote),
              std::begin(to.audioInSoundingNote));
    to.deviceMenu = from.deviceMenu;
    to.deviceSelectBusy = from.deviceSelectBusy;
    to.engineHeld = from.engineHeld;
    std::copy(std::begin(from.lostDevices), std::end(from.lostDevices), std::begin(to.lostDevices));
    std::copy(std::begin(from.lastSentValue), std::end(from.lastSentValue),
              std::begin(to.lastSentValue));
    to.forgetRequested = from.forgetRequested.load();
    to.changedOnly = from.changedOnly.load();
    to.backend = from.backend.load();
    to.tickObserver = from.tickObserver.load();
    to.tickIdealTimeNs = from.tickIdealTimeNs.load();
    to.deviceLostObserver = from.deviceLostObserver.load();
}
}  // namespace

EngineStateSnapshot::EngineStateSnapshot()
    : deviceLoss_(TakeDeviceLoss()),
      engineActive_(engineActive),
      patternMode_(patternSettings.patternMode),
      startStep_(patternSettings.startStep),
      endStep_(patternSettings.endStep) {
    // TakeDeviceLoss has already run in the initializer list, so the loss is held apart from this
    // copy.
    CopyRuntime(engineRuntime, runtime_);
    setup_ = midiSetup;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = keySettings[k];
        keys_[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes,
                    key.currentStep};
    }
}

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
    midiSetup = setup_;
    // The runtime record goes back before the device loss, which CopyRuntime leaves out and which
    // has its own call.
    CopyRuntime(runtime_, engineRuntime);
    PutBackDeviceLoss(deviceLoss_);
    // Last, so the engine runs again only on what was put back.
    engineActive = engineActive_;
}

void ResetEngineStateToProcessStart() {
    // Cleared first, so the engine is inactive while the rest is reset.
    engineActive = 0;
    // A fresh record supplies the starting values, but CopyRuntime skips the device loss, so that
    // needs the separate call below.
    CopyRuntime(EngineRuntime{}, engineRuntime);
    ClearDeviceLost();
    SetMidiInChannel(1);
    SetMidiOutChannel(1);
    midiSetup.midiInDevice = -1;
    midiSetup.midiOutDevice = -1;
    // The streams are only forgotten, not closed; whoever opened them must close them before this
    // call.
    midiSetup.midiInStream = nullptr;
    midiSetup.midiOutStream = nullptr;
    midiSetup.inputOpen = 0;
    midiSetup.outputOpen = 0;
}

}  // namespace keytrig::engine
