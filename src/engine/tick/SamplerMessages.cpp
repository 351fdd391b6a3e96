/*
 * Turns a key's current step into MIDI messages on the output stream. PlayStep sends the preamble,
 * the parameters the send flags select, and then the note; all of it passes through SendMidi,
 * which stamps each message with the tick's ideal time and counts it. Part 0, Audio In, keeps its
 * note sounding across steps, so PlayStep records the note and a held count that ReleaseAudioIn
 * later uses to end it.
 */
#include "keytrig/engine/tick/SamplerMessages.h"

#include <atomic>

#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::engine {

using namespace model;

namespace {
constexpr int32_t DataByte(int32_t value) {
    return value & 0x7F;
}
}  // namespace

void SendMidi(Engine& engine, int32_t status, int32_t data1, int32_t data2) {
    EngineRuntime& runtime = engine.runtime;
    // The time stays set once filled in, so later messages share it until a tick sets another.
    if (runtime.tickIdealTimeNs == 0) {
        runtime.tickIdealTimeNs = clock::MonotonicNowNs();  // a tick run by hand: due now
    }
    runtime.midiOutStream->Write(midi::MakeMessage(status & 0xFF, DataByte(data1), DataByte(data2)),
                                 runtime.tickIdealTimeNs);
    std::atomic<uint64_t>& sent = runtime.messagesSent;
    sent.store(sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The two number bytes must precede the value: controller 6 applies to the NRPN selected last.
void SendNrpn(Engine& engine, int32_t lsb, int32_t value) {
    const int32_t status = engine.model.midiSetup.outControlStatus;
    SendMidi(engine, status, 99, kNrpnMsb);
    SendMidi(engine, status, 98, lsb);
    SendMidi(engine, status, 6, value);
}

void PlayStep(Engine& engine, int32_t keyNumber) {
    Model& model = engine.model;
    KeySetting& key = model.keySettings[keyNumber];
    SendNrpn(engine, kPreambleLsb1, 0);
    SendNrpn(engine, kPreambleLsb2, 0);

    const int32_t part = key.part;
    const int32_t step = key.currentStep;
    // The preamble has already gone out here; an invalid part or step ends after those six
    // messages, before it can index the tables.
    if (!IsPart(part) || !IsStep(step)) {
        return;
    }
    const PartTableRow& row = model.partTable[part];
    const bool changedOnly = engine.sentValues.BeginChangedOnlyStep();
    const bool effectSend = key.steps[ParamIndex(StepParam::EffectSend)][step] == 1;
    for (int p = 0; p < kSoundParamCount; ++p) {
        if (model.patternSettings.sendFlags[p] != 1) {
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
        // With changedOnly off the memory is neither asked nor updated, so its values go stale
        // until a forget.
        if (!changedOnly || engine.sentValues.NrpnValueChanged(row.nrpnLsb[p], value)) {
            SendNrpn(engine, row.nrpnLsb[p], value);
        }
    }

    const MidiSetup& setup = model.midiSetup;
    if (part == 0) {
        // Consecutive on steps resend parameters but no second note-on, which keeps the count at 0
        // or 1 here.
        if (key.heldAudioInNotes == 0) {
            const int32_t note = DataByte(row.triggerNote);
            SendMidi(engine, setup.outNoteOnStatus, note, kTriggerVelocity);
            // Stored as the masked byte that was sent, so the note-off matches it.
            engine.runtime.audioInSoundingNote[keyNumber] = note;
            key.heldAudioInNotes = key.heldAudioInNotes + 1;
        }
        return;
    }
    const int32_t note = row.triggerNote;
    SendMidi(engine, setup.outNoteOnStatus, note, kTriggerVelocity);
    SendMidi(engine, setup.outNoteOffStatus, note, kReleaseVelocity);
}

void ReleaseAudioIn(Engine& engine, int32_t keyNumber) {
    KeySetting& key = engine.model.keySettings[keyNumber];
    while (key.heldAudioInNotes > 0) {
        SendMidi(engine, engine.model.midiSetup.outNoteOffStatus,
                 engine.runtime.audioInSoundingNote[keyNumber], kReleaseVelocity);
        key.heldAudioInNotes = key.heldAudioInNotes - 1;
    }
}

}  // namespace keytrig::engine
