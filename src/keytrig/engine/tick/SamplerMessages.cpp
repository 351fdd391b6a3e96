/*
 * Turns a key's current step into MIDI messages for the engine's output stream and keeps account
 * of the Audio In notes still sounding. A played step is gathered in a local buffer and offered to
 * the stream as one group; the sent values and the sounding note are recorded after the group was
 * accepted. A note-off that finds no room sets the key's flag and raises a count shared by all
 * keys. While that count is above zero steps are refused, so the owed note-offs have to be tried
 * before the keys of a pass are played.
 */
#include "keytrig/engine/tick/SamplerMessages.h"

#include <atomic>
#include <span>

#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::engine {

using namespace model;

namespace {
constexpr int32_t DataByte(int32_t value) {
    return value & 0x7F;
}

// A separate load and store, not one atomic addition: the count stays right as long as a single
// thread writes it, while others may read it.
void Bump(std::atomic<uint64_t>& counter, uint64_t by = 1) {
    counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// An ideal time of 0 means none was given. The first message then stores the clock's reading, so
// the later messages of the same pass share its due time.
int64_t DueTime(EngineRuntime& runtime) {
    if (runtime.tickIdealTimeNs == 0) {
        runtime.tickIdealTimeNs = clock::MonotonicNowNs();  // a tick run by hand: due now
    }
    return runtime.tickIdealTimeNs;
}

// One step's messages, gathered before any goes out, with the values a changed-only step
// remembers once the step went out.
class StepMessages {
  public:
    void Add(int32_t status, int32_t data1, int32_t data2) {
        // There is no bounds check here. PlayStep stays within kMaxStepMessages with two preamble
        // NRPNs and at most one per parameter, three messages each, plus at most two notes.
        // Masking wraps large data: 200 goes out as 72.
        messages_[count_++] = midi::MakeMessage(status & 0xFF, DataByte(data1), DataByte(data2));
    }
    void AddNrpn(int32_t status, int32_t lsb, int32_t value) {
        // Controllers 99 and 98 select the NRPN number that controller 6 then sets, so this order
        // has to stay.
        Add(status, 99, kNrpnMsb);
        Add(status, 98, lsb);
        Add(status, 6, value);
    }
    void Remember(int32_t lsb, int32_t value) { remembered_[rememberedCount_++] = {lsb, value}; }

    std::span<const midi::MessageWord> Messages() const { return {messages_, count_}; }
    void RememberAll(SentValueMemory& memory) const {
        for (std::size_t i = 0; i < rememberedCount_; ++i) {
            memory.Remember(remembered_[i].lsb, remembered_[i].value);
        }
    }

  private:
    struct Value {
        int32_t lsb, value;
    };
    midi::MessageWord messages_[kMaxStepMessages];
    std::size_t count_ = 0;
    Value remembered_[kSoundParamCount];
    std::size_t rememberedCount_ = 0;
};

// The messages go out whole, or not at all when an owed note-off still waits or the output
// has no room for them; the engine's counters follow what went out.
bool SendWhole(Engine& engine, const StepMessages& step) {
    EngineRuntime& runtime = engine.runtime;
    const std::span<const midi::MessageWord> messages = step.Messages();
    // With a note-off owed the group is not even offered: its note-on could overtake the older
    // note-off and be cut short by it.
    if (runtime.noteOffsOwed > 0 ||
        !runtime.midiOutStream->WriteGroup(messages, DueTime(runtime))) {
        Bump(runtime.stepsLeftOut);
        return false;
    }
    Bump(runtime.messagesSent, messages.size());
    return true;
}

// The key's Audio In note-offs, as many as it holds; false when the output had no room.
bool SendNoteOffs(Engine& engine, int32_t keyNumber) {
    KeySetting& key = engine.model.keySettings[keyNumber];
    EngineRuntime& runtime = engine.runtime;
    while (key.heldAudioInNotes > 0) {
        if (runtime.midiOutStream->Room() == 0) {
            return false;
        }
        // The note comes from what was recorded at note-on, not from the part table, so it still
        // matches if the key's part has changed since.
        SendMidi(engine, engine.model.midiSetup.outNoteOffStatus,
                 runtime.audioInSoundingNote[keyNumber], kReleaseVelocity);
        // Lowered after each send, so a return for lack of room leaves the count of notes still to
        // end and a later call resumes there.
        key.heldAudioInNotes = key.heldAudioInNotes - 1;
    }
    return true;
}
}  // namespace

void SendMidi(Engine& engine, int32_t status, int32_t data1, int32_t data2) {
    EngineRuntime& runtime = engine.runtime;
    runtime.midiOutStream->Write(midi::MakeMessage(status & 0xFF, DataByte(data1), DataByte(data2)),
                                 DueTime(runtime));
    Bump(runtime.messagesSent);
}

void SendNrpn(Engine& engine, int32_t lsb, int32_t value) {
    const int32_t status = engine.model.midiSetup.outControlStatus;
    SendMidi(engine, status, 99, kNrpnMsb);
    SendMidi(engine, status, 98, lsb);
    SendMidi(engine, status, 6, value);
}

void PlayStep(Engine& engine, int32_t keyNumber) {
    Model& model = engine.model;
    KeySetting& key = model.keySettings[keyNumber];
    const int32_t status = model.midiSetup.outControlStatus;
    StepMessages step;
    step.AddNrpn(status, kPreambleLsb1, 0);
    step.AddNrpn(status, kPreambleLsb2, 0);

    const int32_t part = key.part;
    const int32_t stepIndex = key.currentStep;
    // Without a valid part and step the tables below cannot be indexed; the six preamble messages
    // go out alone, with no trigger.
    if (!IsPart(part) || !IsStep(stepIndex)) {
        SendWhole(engine, step);
        return;
    }
    const PartTableRow& row = model.partTable[part];
    // Has to come before the comparisons below, because it carries out a pending forget.
    const bool changedOnly = engine.sentValues.BeginChangedOnlyStep();
    const bool effectSend = key.steps[ParamIndex(StepParam::EffectSend)][stepIndex] == 1;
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
        const int32_t value = key.steps[p][stepIndex];
        if (!changedOnly || engine.sentValues.NrpnValueChanged(row.nrpnLsb[p], value)) {
            step.AddNrpn(status, row.nrpnLsb[p], value);
            if (changedOnly) {
                step.Remember(row.nrpnLsb[p], value);
            }
        }
    }

    const MidiSetup& setup = model.midiSetup;
    const int32_t note = DataByte(row.triggerNote);
    // Part 0 is Audio In: its note is held, so further steps while it sounds send parameters but
    // no second note-on. The other parts get note-on and note-off in the same group.
    const bool audioInNoteOn = part == 0 && key.heldAudioInNotes == 0;
    if (audioInNoteOn) {
        step.Add(setup.outNoteOnStatus, note, kTriggerVelocity);
    } else if (part != 0) {
        step.Add(setup.outNoteOnStatus, row.triggerNote, kTriggerVelocity);
        step.Add(setup.outNoteOffStatus, row.triggerNote, kReleaseVelocity);
    }
    // A step left out changes neither the memory nor the held count, so its values still count as
    // unsent at the next step.
    if (!SendWhole(engine, step)) {
        return;
    }
    step.RememberAll(engine.sentValues);
    if (audioInNoteOn) {
        engine.runtime.audioInSoundingNote[keyNumber] = note;
        key.heldAudioInNotes = key.heldAudioInNotes + 1;
    }
}

void ReleaseAudioIn(Engine& engine, int32_t keyNumber) {
    EngineRuntime& runtime = engine.runtime;
    // The flag is cleared once per key, so counting the same key twice would keep noteOffsOwed
    // above zero and block the steps for good.
    if (runtime.noteOffOwed[keyNumber]) {
        return;  // already waiting, in its turn
    }
    if (runtime.noteOffsOwed > 0 || !SendNoteOffs(engine, keyNumber)) {
        runtime.noteOffOwed[keyNumber] = true;
        ++runtime.noteOffsOwed;
    }
}

void SendOwedNoteOffs(Engine& engine) {
    EngineRuntime& runtime = engine.runtime;
    // Keys are taken in ascending number, and the loop ends early once nothing is owed.
    for (int32_t k = 0; k < kKeyCount && runtime.noteOffsOwed > 0; ++k) {
        if (!runtime.noteOffOwed[k]) {
            continue;
        }
        if (!SendNoteOffs(engine, k)) {
            // The flag and count stay as they are, so steps remain refused until a later call gets
            // this key's note-offs out.
            return;
        }
        runtime.noteOffOwed[k] = false;
        --runtime.noteOffsOwed;
    }
}

}  // namespace keytrig::engine
