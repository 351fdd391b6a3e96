#include <algorithm>
#include <cmath>
#include <cstdint>

#include "keytrig/clock/TickCatchUp.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/KeyRules.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::engine {

using namespace model;

namespace {

constexpr int kClockStatus = 0xF8;
constexpr int kStartStatus = 0xFA;
constexpr int kContinueStatus = 0xFB;
constexpr int kStopStatus = 0xFC;
constexpr int kSongPositionStatus = 0xF2;

// One clock message out now, counted as the engine counts what it sends.
void WriteClockMessage(Engine& engine, midi::MessageWord message, int64_t dueNs) {
    engine.runtime.midiOutStream->Write(message, dueNs);
    std::atomic<uint64_t>& sent = engine.runtime.messagesSent;
    sent.store(sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

int32_t KeyTempo(const KeySetting& key) {
    const int32_t bpm = key.bpm;
    return bpm > 0 ? bpm : kClockFallbackBpm;
}

int32_t LaunchGrid(const Model& model) {
    const int32_t grid = model.clockSettings.launchPulses;
    return IsLaunchGrid(grid) ? grid : kDefaultLaunchPulses;
}

// Takes the key's tempo as the unit of the fraction, the fraction along when it changed.
void TakeTempo(ClockKey& clockKey, int32_t bpm) {
    if (clockKey.den != bpm) {
        clockKey.num = static_cast<int32_t>(int64_t{clockKey.num} * bpm / clockKey.den);
        clockKey.den = bpm;
    }
    clockKey.stepWhole = kStepPulsesPerBpm / bpm;
    clockKey.stepRem = kStepPulsesPerBpm % bpm;
}

void Launch(ClockKey& clockKey, const KeySetting& key, int64_t position, int64_t notBeforeNs) {
    clockKey.pulse = position;
    clockKey.num = 0;
    clockKey.den = KeyTempo(key);
    TakeTempo(clockKey, clockKey.den);
    clockKey.state = ClockKey::State::Playing;
    clockKey.notBeforeNs = notBeforeNs;
}

// The next step 720 / bpm pulses on, without a division while the tempo stays.
void AdvanceOnClock(ClockKey& clockKey, const KeySetting& key) {
    const int32_t bpm = KeyTempo(key);
    if (clockKey.den != bpm) {
        TakeTempo(clockKey, bpm);
    }
    clockKey.pulse += clockKey.stepWhole;
    clockKey.num += clockKey.stepRem;
    if (clockKey.num >= clockKey.den) {
        clockKey.num -= clockKey.den;
        ++clockKey.pulse;
    }
}

// A key that starts at timeNs: at its launch boundary if the clock runs (at once, as if on
// the boundary just passed, but never before timeNs), else once it runs.
void StartKey(Engine& engine, int32_t keyNumber, int64_t timeNs) {
    const MasterClock& clock = engine.clockRuntime.clock;
    ClockKey& clockKey = engine.clockRuntime.keys[keyNumber];
    if (!clock.Running()) {
        clockKey.state = ClockKey::State::Waiting;
        return;
    }
    Launch(clockKey, engine.model.keySettings[keyNumber],
           clock.LaunchPosition(timeNs, LaunchGrid(engine.model)), timeNs);
}

void ApplyChange(Engine& engine, const ClockChange& change) {
    if (change.restart == KeyRestart::Keep) {
        return;
    }
    const int32_t startStep = engine.model.patternSettings.startStep;
    const int64_t boundary =
        MasterClock::BoundaryAtOrAfter(change.position, LaunchGrid(engine.model));
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = engine.model.keySettings[k];
        ClockKey& clockKey = engine.clockRuntime.keys[k];
        if (key.active != 1) {
            continue;
        }
        switch (change.restart) {
            case KeyRestart::AtPosition:
                ResetKeyCounters(key, startStep);
                Launch(clockKey, key, change.position, 0);
                break;
            case KeyRestart::AtBoundary:
                ResetKeyCounters(key, startStep);
                Launch(clockKey, key, boundary, 0);
                break;
            case KeyRestart::Resume:
                if (clockKey.state == ClockKey::State::Waiting ||
                    clockKey.state == ClockKey::State::Idle) {
                    Launch(clockKey, key, boundary, 0);
                }
                break;
            case KeyRestart::Keep:
                break;
        }
    }
}

int64_t SmoothingNs(int32_t ms) {
    return int64_t{IsClockSmoothing(ms) ? ms : 0} * 1'000'000;
}

// The settings the user-interface thread changed since the last pass.
void ApplySettings(Engine& engine, int64_t nowNs) {
    ClockRuntime& rt = engine.clockRuntime;
    const ClockSettings& settings = engine.model.clockSettings;
    const int32_t chosen = settings.mode;
    const int32_t mode = IsClockMode(chosen) ? chosen : ClockModeValue(ClockMode::Free);
    const int32_t tempo = settings.tempoTenths;
    const int32_t send = settings.sendClock;
    if (const int32_t smoothing = settings.smoothingMs; smoothing != rt.appliedSmoothingMs) {
        rt.appliedSmoothingMs = smoothing;
        rt.clock.SetSmoothing(SmoothingNs(smoothing));
    }
    if (mode != rt.appliedMode) {
        if (rt.clock.Mode() == ClockMode::Internal && rt.clock.Running() && rt.appliedSend == 1 &&
            engine.runtime.midiOutStream->Room() > 0) {
            // Leaving the internal clock stops it: those who follow it hear Stop.
            WriteClockMessage(engine, midi::MakeMessage(kStopStatus, 0, 0), nowNs);
        }
        rt.appliedMode = mode;
        rt.appliedTempoTenths = tempo;
        rt.appliedSend = send;
        rt.appliedStarts = settings.startRequests;
        rt.appliedStops = settings.stopRequests;
        rt.clock.Reset(static_cast<ClockMode>(rt.appliedMode), nowNs, tempo, send == 1);
        const int32_t startStep = engine.model.patternSettings.startStep;
        for (int k = 0; k < kKeyCount; ++k) {
            rt.keys[k].state = ClockKey::State::Idle;
            KeySetting& key = engine.model.keySettings[k];
            if (key.active == 1) {
                ResetKeyCounters(key, startStep);  // every key that is on starts again
            }
        }
        rt.shownBeat = -1;
        return;
    }
    if (tempo != rt.appliedTempoTenths) {
        rt.appliedTempoTenths = tempo;
        rt.clock.SetTempo(tempo, nowNs);
    }
    if (send != rt.appliedSend) {
        rt.appliedSend = send;
        rt.clock.SetSend(send == 1, nowNs);
    }
    if (mode != ClockModeValue(ClockMode::Internal)) {
        rt.appliedStarts = settings.startRequests;
        rt.appliedStops = settings.stopRequests;
        return;
    }
    if (const int32_t stops = settings.stopRequests; stops != rt.appliedStops) {
        rt.appliedStops = stops;
        rt.clock.StopInternal(nowNs);
    }
    if (const int32_t starts = settings.startRequests; starts != rt.appliedStarts) {
        rt.appliedStarts = starts;
        ApplyChange(engine, rt.clock.StartInternal(nowNs));
    }
}

bool IsClockMessage(int status) {
    return status == kSongPositionStatus || status >= kClockStatus;
}

// What a pass may write now: due before its tick's half, or, for the last tick of an
// output's cycle, before the cycle's end, which no later tick can still write into.
int64_t WriteHorizon(const Engine& engine, int64_t nowNs) {
    return std::max(nowNs + MasterClock::kHalfTickNs, engine.runtime.cycleEndNs);
}

void SendClockMessages(Engine& engine, int64_t horizonNs) {
    ClockSendQueue& queue = engine.clockRuntime.clock.SendQueue();
    midi::MidiOutput& output = *engine.runtime.midiOutStream;
    while (!queue.Empty() && queue.FrontDue() < horizonNs && output.Room() > 0) {
        WriteClockMessage(engine, queue.FrontMessage(), queue.FrontDue());
        queue.Pop();
    }
}

// Whether the key plays a step whose position is due: in every key's look of every pass.
[[gnu::always_inline]] inline bool StepIsDue(const KeySetting& key, const ClockKey& clockKey, const MasterClock::DueRange& due) {
    return clockKey.state == ClockKey::State::Playing &&
           due.Holds(clockKey.pulse, clockKey.num, clockKey.den) && key.loopCount < kLoopCountLimit;
}

// Plays the key's due step at its position's play time.
void PlayDueStep(Engine& engine, int32_t k, int64_t nowNs) {
    KeySetting& key = engine.model.keySettings[k];
    ClockKey& clockKey = engine.clockRuntime.keys[k];
    const PatternSettings& patternSettings = engine.model.patternSettings;
    EngineRuntime& runtime = engine.runtime;
    const int64_t dueNs = std::max(
        engine.clockRuntime.clock.PlayTimeOf(clockKey.pulse, clockKey.num, clockKey.den, nowNs),
        clockKey.notBeforeNs);
    clockKey.notBeforeNs = 0;
    const int32_t on = StepOnValue(key, key.currentStep);
    runtime.tickIdealTimeNs = dueNs;
    if (on == 1) {
        PlayStep(engine, k);
    } else if (on == 0 && key.part == 0 && key.heldAudioInNotes > 0) {
        ReleaseAudioIn(engine, k);
    }
    runtime.tickIdealTimeNs = nowNs;
    AdvanceStep(key, patternSettings.startStep, patternSettings.endStep,
                patternSettings.patternMode);
    AdvanceOnClock(clockKey, key);
}

// Before an input message at timeNs that may change the keys (`onlyKey`'s note, or for
// every key a transport message): the clock messages and steps due by then go first.
void PlayDueBefore(Engine& engine, int64_t timeNs, int64_t nowNs, int32_t onlyKey) {
    const MasterClock& clock = engine.clockRuntime.clock;
    if (!clock.Running()) {
        return;
    }
    const int64_t horizonNs = timeNs + 1;
    SendClockMessages(engine, horizonNs);
    const MasterClock::DueRange due = clock.DueBy(horizonNs);
    int32_t& k = engine.runtime.sequencerKeyIndex;
    for (k = onlyKey >= 0 ? onlyKey : 0; k < (onlyKey >= 0 ? onlyKey + 1 : kKeyCount); ++k) {
        if (engine.model.keySettings[k].active == 1 &&
            StepIsDue(engine.model.keySettings[k], engine.clockRuntime.keys[k], due)) {
            PlayDueStep(engine, k, nowNs);
        }
    }
}

// The key of a note-on or note-off on the input channel, else -1.
int32_t NoteKey(const Model& model, midi::MessageWord message) {
    const int32_t status = midi::MessageStatus(message);
    const int32_t key = midi::MessageData1(message);
    const bool note =
        status == model.midiSetup.inNoteOnStatus || status == model.midiSetup.inNoteOffStatus;
    return note && key < kKeyCount ? key : -1;
}

// Clock pulses the input left out since the last look.
int64_t TakeLostPulses(Engine& engine) {
    const uint64_t count = engine.runtime.midiInStream->ClockPulsesLeftOut();
    const uint64_t lost = count - engine.clockRuntime.pulsesLeftOutSeen;
    engine.clockRuntime.pulsesLeftOutSeen = count;
    return static_cast<int64_t>(std::min<uint64_t>(lost, INT32_MAX));
}

void ReadInputUnderClock(Engine& engine, int64_t nowNs) {
    midi::MidiInput& input = *engine.runtime.midiInStream;
    ClockRuntime& rt = engine.clockRuntime;
    const bool follow = rt.appliedMode == ClockModeValue(ClockMode::Follow);
    midi::InputEvent event;
    while (input.Read(event)) {
        CountInputEvent(engine);
        const int status = midi::MessageStatus(event.message);
        const int64_t timeNs = event.timeNs - rt.inputReadDelayNs;
        if (IsClockMessage(status)) {
            if (follow) {
                if (status == kStopStatus) {
                    // What came before Stop plays: every pulse's step, smoothed or not.
                    PlayDueBefore(engine, rt.clock.LastPlayTime(timeNs), nowNs, -1);
                } else if (status == kStartStatus || status == kContinueStatus) {
                    PlayDueBefore(engine, timeNs, nowNs, -1);
                }
                const int64_t lost = status == kClockStatus ? TakeLostPulses(engine) : 0;
                ApplyChange(engine, rt.clock.OnMessage(event.message, timeNs, lost));
                if (status != kClockStatus) {
                    engine.RequestRepaint();  // a pulse alone does not: 48 a second would
                }
            }
            continue;
        }
        if (const int32_t key = NoteKey(engine.model, event.message); key >= 0) {
            PlayDueBefore(engine, timeNs, nowNs, key);
        }
        const int32_t pressed = HandleInputMessage(engine.model, event.message);
        if (pressed >= 0) {
            NoteKeyDown(engine, pressed);
            if (engine.model.keySettings[pressed].active == 1) {
                StartKey(engine, pressed, timeNs);
            }
        }
        engine.RequestRepaint();
    }
}

void PlayKeysOnClock(Engine& engine, int64_t nowNs) {
    ClockRuntime& rt = engine.clockRuntime;
    const bool running = rt.clock.Running();
    const MasterClock::DueRange due = rt.clock.DueBy(WriteHorizon(engine, nowNs));
    int32_t& k = engine.runtime.sequencerKeyIndex;
    for (k = 0; k < kKeyCount; ++k) {
        KeySetting& key = engine.model.keySettings[k];
        ClockKey& clockKey = rt.keys[k];
        const int32_t active = key.active;
        if (active != 1) {
            clockKey.state = ClockKey::State::Idle;
            if (active == 0 && key.heldAudioInNotes > 0) {
                ReleaseAudioIn(engine, k);
            }
            continue;
        }
        if (clockKey.state == ClockKey::State::Idle) {
            StartKey(engine, k, nowNs);  // on since before the clock took over
        }
        if (!running || clockKey.state != ClockKey::State::Playing) {
            continue;
        }
        if (StepIsDue(key, clockKey, due)) {
            PlayDueStep(engine, k, nowNs);
        }
        if (key.tickCount == kTickCountLimit) {
            // The 24-hour wrap: as under Free, where the key's count then never meets a
            // step boundary again, the key stays on and plays no more.
            key.tickCount = 0;
            clockKey.state = ClockKey::State::Silent;
        }
        if (key.loopCount == kLoopCountLimit) {
            key.tickCount = 0;
            if (key.heldAudioInNotes > 0) {
                ReleaseAudioIn(engine, k);
            }
        }
        key.tickCount = key.tickCount + 1;
    }
}

void ShowClock(Engine& engine, int64_t nowNs) {
    ClockRuntime& rt = engine.clockRuntime;
    const MasterClock& clock = rt.clock;
    const bool follow = clock.Mode() == ClockMode::Follow;
    const bool known = !follow || clock.Filter().HasPulse();
    rt.shownMode = rt.appliedMode;
    rt.shownState = static_cast<int32_t>(clock.State());
    rt.shownTempoMilli = known ? static_cast<int32_t>(std::lround(clock.Bpm() * 1000)) : 0;
    rt.shownPulsesIgnored.store(clock.PulsesIgnored(), std::memory_order_relaxed);
    const int64_t pulse = clock.LastPulse(nowNs);
    rt.shownPulse = static_cast<int32_t>(pulse);
    const int64_t beat = pulse >= 0 ? pulse / kPulsesPerQuarter : -1;
    const int32_t shownState = rt.shownState;
    const int64_t shown = beat * 4 + shownState;
    if (shown != rt.shownBeat) {
        rt.shownBeat = shown;
        engine.RequestRepaint();  // once a beat, and when the state changes
    }
}

}  // namespace

void TickUnderClock(Engine& engine, int passes, int64_t idealNs) {
    const int64_t lastNs = idealNs != 0 ? idealNs : clock::MonotonicNowNs();
    const int64_t firstNs = lastNs - (passes - 1) * clock::kTickPeriodNs;
    ApplySettings(engine, firstNs);
    if (engine.clockRuntime.appliedMode != ClockModeValue(ClockMode::Free) &&
        engine.runtime.cycleEndNs != 0) {
        engine.runtime.midiInStream->ReadOnToCycleEnd();
    }
    ReadInputUnderClock(engine, firstNs);  // once, before the oldest pass
    if (engine.clockRuntime.appliedMode == ClockModeValue(ClockMode::Free)) {
        // The pass that leaves the clock: the keys start over on their own counts.
        engine.clockRuntime.shownMode = 0;
        PlayKeysOfPasses(engine, passes, idealNs);
        return;
    }
    MasterClock& clock = engine.clockRuntime.clock;
    for (int owed = passes - 1; owed >= 0; --owed) {
        const int64_t nowNs = lastNs - owed * clock::kTickPeriodNs;
        engine.runtime.tickIdealTimeNs = nowNs;
        clock.Advance(nowNs, WriteHorizon(engine, nowNs));
        SendClockMessages(engine, WriteHorizon(engine, nowNs));
        SendOwedNoteOffs(engine);
        PlayKeysOnClock(engine, nowNs);
    }
    ShowClock(engine, lastNs);
}

}  // namespace keytrig::engine
