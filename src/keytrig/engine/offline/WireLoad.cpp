/*
 * Measures how long the busiest step of each key occupies a MIDI cable, by playing the steps on a
 * private engine and counting what arrives at a virtual output. All keys are played first, each
 * leaving the index range of its heaviest step in one continuous recording. A second loop turns
 * those ranges into bytes and milliseconds, compares them with the step length and adds them up as
 * the worst single tick. The clock passed in affects only this second part: step lengths and pulse
 * bytes.
 */
#include "keytrig/engine/offline/WireLoad.h"

#include <cmath>
#include <memory>

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::engine {

using namespace model;

namespace {
constexpr int kOut = 0;

// Counts the half-open range from..to. The status is passed by pointer so a caller can carry it
// into the next range; -1 equals no status byte. Three messages with one status, starting from -1,
// take 3 + 2 + 2 = 7 bytes instead of 9.
StepLoad Measure(const std::vector<midi::VirtualPorts::RecordedEvent>& events, std::size_t from,
                 std::size_t to, int* runningStatus) {
    StepLoad load;
    for (std::size_t i = from; i < to; ++i) {
        const int status = midi::MessageStatus(events[i].message);
        ++load.messages;
        load.bytes += 3;
        load.runningStatusBytes += status == *runningStatus ? 2 : 3;
        *runningStatus = status;
    }
    return load;
}

// The messages of each step of one key's range, played from a stopped key.
struct KeySteps {
    int heaviestStep = -1;
    std::size_t heaviestFrom = 0, heaviestTo = 0;
};

KeySteps PlayRange(Engine& engine, int keyNumber, midi::VirtualPorts& backend, int32_t startStep,
                   int32_t endStep) {
    KeySetting& key = engine.model.keySettings[keyNumber];
    KeySteps result;
    std::size_t most = 0;
    for (int32_t s = startStep; s <= endStep; ++s) {
        const std::size_t from = backend.WrittenCount(kOut);
        // PlayStep is told only the key, so the step to play is set on the key itself.
        key.currentStep = s;
        const int32_t on = key.steps[ParamIndex(StepParam::StepOn)][s];
        if (on == 1) {
            PlayStep(engine, keyNumber);
        } else if (on == 0 && key.part == 0 && key.heldAudioInNotes > 0) {
            // An off step can still cost messages: on part 0 it releases Audio In notes left held
            // by earlier steps, and they count towards this step. Step values other than 0 and 1
            // send nothing.
            ReleaseAudioIn(engine, keyNumber);
        }
        const std::size_t to = backend.WrittenCount(kOut);
        // Strictly greater, so the earliest of equally heavy steps is kept, and a range that sends
        // nothing leaves heaviestStep at -1.
        if (to - from > most) {
            most = to - from;
            result = {s, from, to};
        }
    }
    return result;
}
}  // namespace

WireClock WireClockOf(const Model& model, double followedBpm) {
    const ClockSettings& settings = model.clockSettings;
    WireClock clock;
    const int32_t mode = settings.mode;
    if (mode == ClockModeValue(ClockMode::Internal)) {
        const int32_t tenths = settings.tempoTenths;
        // Tenths become BPM, so 1205 gives 120.5; a tempo outside the valid range is replaced by
        // the default.
        clock.bpm = (IsTempoTenths(tenths) ? tenths : kDefaultTempoTenths) / 10.0;
    } else if (mode == ClockModeValue(ClockMode::Follow)) {
        clock.bpm = followedBpm > 0 ? followedBpm : kClockFallbackBpm;
        clock.following = true;
    }
    // Any mode other than Internal or Follow leaves bpm at 0, which also turns the clock bytes
    // off.
    clock.sendClock = clock.bpm > 0 && settings.sendClock == 1;
    return clock;
}

WireReport AnalyzeWireLoad(const Model& model, bool changedOnly, WireClock clock) {
    WireReport report;
    report.clock = clock;
    int32_t startStep = model.patternSettings.startStep;
    int32_t endStep = model.patternSettings.endStep;
    const bool validRange = IsStep(startStep) && IsStep(endStep) && startStep <= endStep;
    if (!validRange) {
        startStep = 0;
        endStep = -1;  // no step ever plays
    }

    const int passes = changedOnly ? 2 : 1;
    // Room for 64 messages per step, key and pass. The recording is not cleared between keys,
    // because the index ranges kept below point into it.
    midi::VirtualPorts backend({{"Wire", false}},
                               static_cast<std::size_t>(kKeyCount) * kStepCount * 64 * passes);
    const auto engine = std::make_unique<Engine>(backend);
    engine->model = model;
    engine->StartWithoutTimer(-1, kOut);
    if (engine->runtime.midiOutStream == nullptr) {
        report.refusal = "the virtual output for measuring the cable load did not open";
        return report;
    }
    engine->SetSendChangedOnly(changedOnly);
    // The engine's tick, which would normally set the time, is not run here, so it is set by hand.
    engine->runtime.tickIdealTimeNs = 1;  // every message is due at once

    std::vector<std::pair<std::size_t, std::size_t>> heaviest(kKeyCount);
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = engine->model.keySettings[k];
        // A model copied during play may have notes held; left in place, they would charge the
        // first off step with a release that does not belong to the pattern.
        key.heldAudioInNotes = 0;
        KeySteps steps;
        // Each key starts with nothing remembered, so its count does not depend on what the keys
        // before it sent.
        engine->sentValues.Forget();
        for (int pass = 0; pass < passes; ++pass) {
            // Each pass overwrites the result, so the last one counts. With changedOnly the first
            // pass fills the memory of sent values, and notes it leaves held carry over into the
            // second.
            steps = PlayRange(*engine, k, backend, startStep, endStep);
        }
        heaviest[static_cast<std::size_t>(k)] = {steps.heaviestFrom, steps.heaviestTo};

        KeyWireLoad& load = report.keys[static_cast<std::size_t>(k)];
        load.part = key.part;
        load.bpm = key.bpm;
        load.msPerStep = key.msPerStep;
        load.heaviestStep = steps.heaviestStep;
    }
    const auto events = backend.Written(kOut);
    // Kept across keys, as the burst is one continuous stream, whereas each key's own load starts
    // from -1 and pays for its first status byte.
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
        load.stepMs = load.msPerStep;
        if (clock.bpm > 0) {
            const double pulses = static_cast<double>(kStepPulsesPerBpm) /
                                  (load.bpm > 0 ? load.bpm : kClockFallbackBpm);
            // One pulse lasts 60,000 / 24 = 2,500 ms divided by the tempo. A key at 120 has 720 /
            // 120 = 6 pulses, which at a master tempo of 120 makes 125 ms. Part pulses round up
            // for the bytes: a key at 100 has 7.2 pulses and is charged 8.
            load.stepMs = pulses * 2500.0 / clock.bpm;
            load.clockBytes = clock.sendClock ? static_cast<int>(std::ceil(pulses)) : 0;
        }
        // For example, 59 messages and 6 pulses are 177 + 6 = 183 bytes, or 58.56 ms; of a 125 ms
        // step that is a share of about 0.47.
        load.wireMs = (load.heaviest.bytes + load.clockBytes) * kWireMsPerByte;
        load.runningStatusWireMs =
            (load.heaviest.runningStatusBytes + load.clockBytes) * kWireMsPerByte;
        load.shareOfStep = load.stepMs > 0 ? load.wireMs / load.stepMs : 0;
        // A key that sends nothing fits whatever its length. One that sends something with a step
        // length of zero does not fit, even though its share is shown as 0.
        load.fits = load.heaviest.messages == 0 || (load.stepMs > 0 && load.wireMs <= load.stepMs);
        if (!load.fits) {
            report.keysThatDoNotFit.push_back(k);
        }
    }
    if (clock.sendClock) {
        // A clock pulse is a single byte and leaves running status untouched, so all three counts
        // rise by one.
        ++report.worstBurst.messages;  // a pulse in the same tick
        ++report.worstBurst.bytes;
        ++report.worstBurst.runningStatusBytes;
    }
    // Compared using full three-byte messages, the larger of the two byte counts.
    report.burstOverflowsBuffer = report.worstBurst.bytes > kAlsaOutputBufferBytes;

    return report;
}

}  // namespace keytrig::engine
