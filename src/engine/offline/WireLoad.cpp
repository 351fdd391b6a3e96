/*
 * Measures how many bytes each key's heaviest step puts on the MIDI cable and whether they get
 * across within one step's time. AnalyzeWireLoad installs a recording virtual output, has
 * PlayRange play one key after another into it, and keeps the positions of each key's heaviest
 * step in that recording. Measure then turns the positions into byte counts, per key and for all
 * keys back to back. The run borrows the engine's global state, so it is refused while the engine
 * is active.
 */
#include "keytrig/engine/offline/WireLoad.h"

#include <portmidi.h>

#include "keytrig/engine/offline/EngineStateSnapshot.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {
constexpr PmDeviceID kOut = 0;

// *runningStatus holds the status of the message before; -1 matches none, so a first message costs
// 3 bytes. Six messages of one status and a seventh of another make 21 bytes, or 3 + 5 * 2 + 3 =
// 16 with running status.
StepLoad Measure(const std::vector<VirtualMidiBackend::RecordedEvent>& events, std::size_t from,
                 std::size_t to, int* runningStatus) {
    StepLoad load;
    for (std::size_t i = from; i < to; ++i) {
        const int status = Pm_MessageStatus(events[i].message);
        ++load.messages;
        load.bytes += 3;
        load.runningStatusBytes += status == *runningStatus ? 2 : 3;
        *runningStatus = status;
    }
    return load;
}

// The messages of each step of one key's range, played from a stopped key.
struct KeySteps {
    // Stays -1, with an empty range, when no step sends anything.
    int heaviestStep = -1;
    std::size_t heaviestFrom = 0, heaviestTo = 0;
};

KeySteps PlayRange(int keyNumber, VirtualMidiBackend& backend, int32_t startStep, int32_t endStep) {
    KeySetting& key = keySettings[keyNumber];
    KeySteps result;
    std::size_t most = 0;
    for (int32_t s = startStep; s <= endStep; ++s) {
        const std::size_t from = backend.WrittenCount(kOut);
        key.currentStep = s;
        const int32_t on = key.steps[ParamIndex(StepParam::StepOn)][s];
        // The same choice as in the sequencer's pass, without waiting for a step to come due; a
        // StepOn value other than 0 or 1 sends nothing.
        if (on == 1) {
            PlayStep(keyNumber);
        } else if (on == 0 && key.part == 0 && key.heldAudioInNotes > 0) {
            ReleaseAudioIn(keyNumber);
        }
        const std::size_t to = backend.WrittenCount(kOut);
        // Strictly greater, so the earliest of equally heavy steps is kept: counts of 8, 14 and 14
        // pick the second.
        if (to - from > most) {
            most = to - from;
            result = {s, from, to};
        }
    }
    return result;
}
}  // namespace

WireReport AnalyzeWireLoad(bool changedOnly) {
    WireReport report;
    int32_t startStep = patternSettings.startStep;
    int32_t endStep = patternSettings.endStep;
    const bool validRange = IsStep(startStep) && IsStep(endStep) && startStep <= endStep;
    if (!validRange) {
        startStep = 0;
        endStep = -1;  // no step ever plays
    }

    if (engineActive != 0) {
        report.refusal =
            "the engine is running: the cable load is measured only while it is "
            "stopped or held";
        return report;
    }

    // In changed-only mode the first pass starts from forgotten values and the second shows the
    // repeating loop: an unchanged single step sends its parameters in pass one and leaves them
    // out in pass two.
    const int passes = changedOnly ? 2 : 1;
    // Nothing is cleared between keys, as the kept positions index the whole recording; a step
    // writes at most 59 messages, so 64 leaves room.
    VirtualMidiBackend backend({{"Wire", false}},
                               static_cast<std::size_t>(kKeyCount) * kStepCount * 64 * passes);
    PortMidiStream* output = nullptr;
    if (backend.OpenOutput(&output, kOut, nullptr, 100, nullptr, nullptr, 0) != pmNoError) {
        report.refusal = "the virtual output for measuring the cable load did not open";
        return report;
    }
    // Also keeps the changed-only setting and memory, which the analysis uses as its own.
    const EngineStateSnapshot saved;
    SetSendChangedOnly(changedOnly);
    SetMidiBackend(&backend);
    midiSetup.midiOutStream = output;

    std::vector<std::pair<std::size_t, std::size_t>> heaviest(kKeyCount);
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = keySettings[k];
        // A note still counted as held would make the first Audio In step leave out its note-on.
        key.heldAudioInNotes = 0;  // the snapshot puts the key's play state back
        KeySteps steps;
        // Without this, values sent for the previous key would be left out of this key's count.
        ForgetSentValues();
        for (int pass = 0; pass < passes; ++pass) {
            // Each pass overwrites the result, so the last one counts.
            steps = PlayRange(k, backend, startStep, endStep);
        }
        heaviest[static_cast<std::size_t>(k)] = {steps.heaviestFrom, steps.heaviestTo};

        KeyWireLoad& load = report.keys[static_cast<std::size_t>(k)];
        load.part = key.part;
        load.bpm = key.bpm;
        load.msPerStep = key.msPerStep;
        load.heaviestStep = steps.heaviestStep;
    }
    const auto events = backend.Written(kOut);
    // Carried from key to key, unlike status below, because the burst is one unbroken stream: a
    // key that begins with the status the previous one ended on saves a byte.
    int burstStatus = -1;
    for (int k = 0; k < kKeyCount; ++k) {
        KeyWireLoad& load = report.keys[static_cast<std::size_t>(k)];
        const auto [from, to] = heaviest[static_cast<std::size_t>(k)];
        int status = -1;
        load.heaviest = Measure(events, from, to, &status);
        const StepLoad inBurst = Measure(events, from, to, &burstStatus);
        report.worstBurst.messages += inBurst.messages;
        report.worstBurst.bytes += inBurst.bytes;
        report.worstBurst.runningStatusBytes += inBurst.runningStatusBytes;
        load.wireMs = load.heaviest.bytes * kWireMsPerByte;
        load.runningStatusWireMs = load.heaviest.runningStatusBytes * kWireMsPerByte;
        load.shareOfStep = load.msPerStep > 0 ? load.wireMs / load.msPerStep : 0;
        // Judged on full three-byte messages, without counting on running status. A silent key
        // fits even when its msPerStep is 0.
        load.fits =
            load.heaviest.messages == 0 || (load.msPerStep > 0 && load.wireMs <= load.msPerStep);
        if (!load.fits) {
            report.keysThatDoNotFit.push_back(k);
        }
    }
    report.burstOverflowsBuffer = report.worstBurst.bytes > kAlsaOutputBufferBytes;

    backend.Close(output);
    return report;
}

}  // namespace keytrig::engine
