#include "keytrig/engine/tick/SamplerMessages.h"

#include <atomic>

#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {
int32_t (&audioInSoundingNote)[kKeyCount] = engineRuntime.audioInSoundingNote;

constexpr int32_t DataByte(int32_t value) {
    return value & 0x7F;
}
}  // namespace

void SendMidi(int32_t status, int32_t data1, int32_t data2) {
    PmEvent event;
    event.message = Pm_Message(status & 0xFF, DataByte(data1), DataByte(data2));
    event.timestamp = 0;
    CheckPmStream(midiBackend().Write(midiSetup.midiOutStream, &event, 1), midiSetup.midiOutStream);
    std::atomic<uint64_t>& sent = engineRuntime.messagesSent;
    sent.store(sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

uint64_t MessagesSent() {
    return engineRuntime.messagesSent.load(std::memory_order_relaxed);
}

void SendNrpn(int32_t lsb, int32_t value) {
    const int32_t status = midiSetup.outControlStatus;
    SendMidi(status, 99, kNrpnMsb);
    SendMidi(status, 98, lsb);
    SendMidi(status, 6, value);
}

void PlayStep(int32_t keyNumber) {
    KeySetting& key = keySettings[keyNumber];
    SendNrpn(kPreambleLsb1, 0);
    SendNrpn(kPreambleLsb2, 0);

    const int32_t part = key.part;
    const int32_t step = key.currentStep;
    if (!IsPart(part) || !IsStep(step)) {
        return;
    }
    const PartTableRow& row = partTable[part];
    const bool changedOnly = BeginChangedOnlyStep();
    const bool effectSend = key.steps[ParamIndex(StepParam::EffectSend)][step] == 1;
    for (int p = 0; p < kSoundParamCount; ++p) {
        if (patternSettings.sendFlags[p] != 1) {
            continue;
        }
        if (p == ParamIndex(StepParam::Pitch) && part == 0) {
            continue;  // Audio In has no pitch
        }
        if ((p == ParamIndex(StepParam::EffectType) || p == ParamIndex(StepParam::EffectParam1) ||
             p == ParamIndex(StepParam::EffectParam2)) &&
            !effectSend) {
            continue;
        }
        const int32_t value = key.steps[p][step];
        if (!changedOnly || NrpnValueChanged(row.nrpnLsb[p], value)) {
            SendNrpn(row.nrpnLsb[p], value);
        }
    }

    if (part == 0) {
        if (key.heldAudioInNotes == 0) {
            const int32_t note = DataByte(row.triggerNote);
            SendMidi(midiSetup.outNoteOnStatus, note, kTriggerVelocity);
            audioInSoundingNote[keyNumber] = note;
            key.heldAudioInNotes = key.heldAudioInNotes + 1;
        }
        return;
    }
    const int32_t note = row.triggerNote;
    SendMidi(midiSetup.outNoteOnStatus, note, kTriggerVelocity);
    SendMidi(midiSetup.outNoteOffStatus, note, kReleaseVelocity);
}

void ReleaseAudioIn(int32_t keyNumber) {
    KeySetting& key = keySettings[keyNumber];
    while (key.heldAudioInNotes > 0) {
        SendMidi(midiSetup.outNoteOffStatus, audioInSoundingNote[keyNumber], kReleaseVelocity);
        key.heldAudioInNotes = key.heldAudioInNotes - 1;
    }
}

}  // namespace keytrig::engine
