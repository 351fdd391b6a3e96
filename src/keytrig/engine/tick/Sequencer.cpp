/*
 * Runs the step sequencer for one engine tick. Both tick entries lead to RunPass, which takes the
 * engine lock, looks for a stop request or a lost device, and then either hands over to the master
 * clock or reads the waiting input and plays the keys. Input switches keys on and off and resets
 * their counters; playing compares each active key's tickCount with the boundary of its current
 * step, sends or releases accordingly, and moves on. When earlier passes are owed, they are made
 * up in order under the same lock.
 */
#include <cstdint>
#include <limits>
#include <mutex>

#include "keytrig/clock/TickCatchUp.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/PumpedInput.h"
#include "keytrig/engine/tick/KeyRules.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::engine {

using namespace model;

namespace {

// The tick at which the key's currentStep is due in its current pass:
// ((N * loopCount) + (currentStep - startStep)) * msPerStep, in 64 bits. A boundary that
// not even 64 bits hold lies beyond any tickCount, so such a step never comes due.
bool StepIsDue(const KeySetting& key, int64_t startStep, int64_t endStep) {
    // With steps 0 to 15, loopCount 2, currentStep 3 and msPerStep 125, the boundary is (16 * 2 +
    // 3) * 125 = 4375.
    const int64_t steps = endStep - startStep + 1;
    int64_t boundary;
    if (__builtin_mul_overflow(steps, static_cast<int64_t>(key.loopCount), &boundary) ||
        __builtin_add_overflow(boundary, key.currentStep - startStep, &boundary) ||
        __builtin_mul_overflow(boundary, static_cast<int64_t>(key.msPerStep), &boundary)) {
        return false;
    }
    // An exact match, so a step is due on one tick count; a boundary that tickCount has already
    // gone past is not caught up.
    return boundary == key.tickCount;
}

void KeyDown(KeySetting& key, int32_t mode, int32_t startStep) {
    // In this mode a second press stops the pattern. The counters are reset either way, so the
    // next start begins afresh.
    if (mode == ModeValue(PatternMode::LoopUntilPressedAgain)) {
        key.active = key.active == 1 ? 0 : 1;
    } else {
        key.active = 1;
    }
    ResetKeyCounters(key, startStep);
}

void KeyUp(KeySetting& key, int32_t mode, int32_t startStep) {
    if (mode == ModeValue(PatternMode::LoopUntilPressedAgain)) {
        return;
    }
    key.active = 0;
    ResetKeyCounters(key, startStep);
}

}  // namespace

void AdvanceStep(KeySetting& key, int32_t startStep, int32_t endStep, int32_t mode) {
    // Widened first, so that adding 1 to the largest 32-bit step cannot overflow.
    const int64_t next = static_cast<int64_t>(key.currentStep) + 1;
    // Just the step right after endStep wraps: with endStep 7, step 7 goes back to startStep. A
    // currentStep already beyond endStep keeps counting up instead, until the 32-bit limit.
    if (next == static_cast<int64_t>(endStep) + 1 || next > std::numeric_limits<int32_t>::max()) {
        key.currentStep = startStep;
        // With loopCount left at 0, the start step's boundary is 0 again, which tickCount has
        // already passed, so the pattern is not repeated.
        if (mode != ModeValue(PatternMode::PlayOnceWhileHeld)) {
            key.loopCount = key.loopCount + 1;
        }
        return;
    }
    key.currentStep = static_cast<int32_t>(next);
}

int32_t StepOnValue(const KeySetting& key, int32_t step) {
    // The -1 is neither on nor off, so PlayKeys neither plays nor releases for a step out of
    // range, but still advances.
    return IsStep(step) ? key.steps[ParamIndex(StepParam::StepOn)][step] : -1;
}

// Returns the key number for a note-on with velocity 1 to 127, including a press that stops a
// looping pattern, and -1 for everything else.
int32_t HandleInputMessage(Model& model, midi::MessageWord message) {
    const int32_t status = midi::MessageStatus(message);
    const int32_t keyNumber = midi::MessageData1(message);
    const int32_t velocity = midi::MessageData2(message);
    if (keyNumber >= kKeyCount) {
        return -1;
    }
    KeySetting& key = model.keySettings[keyNumber];
    const int32_t mode = model.patternSettings.patternMode;
    const int32_t startStep = model.patternSettings.startStep;
    if (status == model.midiSetup.inNoteOnStatus) {
        if (velocity >= 1 && velocity <= 127) {
            KeyDown(key, mode, startStep);
            return keyNumber;
        }
        // MIDI lets a note-on with velocity 0 stand for a note-off.
        if (velocity == 0) {
            KeyUp(key, mode, startStep);
        }
    } else if (status == model.midiSetup.inNoteOffStatus) {
        KeyUp(key, mode, startStep);
    }
    return -1;
}

void CountInputEvent(Engine& engine) {
    std::atomic<uint64_t>& eventsRead = engine.runtime.inputEventsRead;
    eventsRead.store(eventsRead.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void NoteKeyDown(Engine& engine, int32_t key) {
    EngineRuntime& runtime = engine.runtime;
    runtime.lastKeyDown.store(key, std::memory_order_relaxed);
    // Raised after lastKeyDown with release order, so a reader that acquires the new count also
    // sees this key or a later one.
    runtime.keyDowns.store(runtime.keyDowns.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
}

namespace {

void ReadInput(Engine& engine) {
    midi::MidiInput& input = *engine.runtime.midiInStream;
    midi::InputEvent event;
    while (input.Read(event)) {
        CountInputEvent(engine);
        if (const int32_t pressed = HandleInputMessage(engine.model, event.message); pressed >= 0) {
            NoteKeyDown(engine, pressed);
        }
        engine.RequestRepaint();
    }
}

void PlayKeys(Engine& engine) {
    const PatternSettings& patternSettings = engine.model.patternSettings;
    const int32_t startStep = patternSettings.startStep;
    const int32_t endStep = patternSettings.endStep;
    const int32_t mode = patternSettings.patternMode;
    // The loop counts in the runtime's own field, which therefore holds the key being played and
    // kKeyCount after the loop.
    int32_t& sequencerKeyIndex = engine.runtime.sequencerKeyIndex;
    for (sequencerKeyIndex = 0; sequencerKeyIndex < kKeyCount; ++sequencerKeyIndex) {
        KeySetting& key = engine.model.keySettings[sequencerKeyIndex];
        const int32_t active = key.active;
        if (active == 1) {
            if (StepIsDue(key, startStep, endStep)) {
                const int32_t on = StepOnValue(key, key.currentStep);
                if (on == 1) {
                    PlayStep(engine, sequencerKeyIndex);
                } else if (on == 0 && key.part == 0 && key.heldAudioInNotes > 0) {
                    ReleaseAudioIn(engine, sequencerKeyIndex);
                }
                // Advances even if PlayStep left the step out, so a full output costs that step
                // but does not shift the pattern.
                AdvanceStep(key, startStep, endStep, mode);
            }
            if (key.tickCount == kTickCountLimit) {
                key.tickCount = 0;
            }
            // A key at the loop limit stays active but never plays again (its tickCount
            // stays below every step boundary), so its Audio In note ends here.
            if (key.loopCount == kLoopCountLimit) {
                key.tickCount = 0;
                if (key.heldAudioInNotes > 0) {
                    ReleaseAudioIn(engine, sequencerKeyIndex);
                }
            }
            // Raised after the comparison, so a key whose tickCount is 0 has its first step due in
            // this very pass.
            key.tickCount = key.tickCount + 1;
        } else if (active == 0 && key.heldAudioInNotes > 0) {
            // The key handlers do not send anything, so a note still held when its key was
            // switched off is ended here.
            ReleaseAudioIn(engine, sequencerKeyIndex);
        }
    }
}
}  // namespace

// The keys of `passes` ticks, oldest first: the passes that earlier ticks owed (with
// PassLocking::TryAndDefer), then this tick's, each at its own tick's ideal time.
void PlayKeysOfPasses(Engine& engine, int passes, int64_t idealNs) {
    for (int owed = passes - 1; owed >= 0; --owed) {
        // With three passes and period P, the passes are timed at idealNs - 2P, idealNs - P and
        // idealNs. A 0 stays 0, which makes the first message take the clock's reading.
        engine.runtime.tickIdealTimeNs = idealNs != 0 ? idealNs - owed * clock::kTickPeriodNs : 0;
        // Before the keys, because PlayStep sends nothing while a note-off is owed.
        SendOwedNoteOffs(engine);
        PlayKeys(engine);
    }
}

void Engine::Tick(int64_t idealNs) {
    RunPass(idealNs, engineLock.passLocking());
}

void Engine::CycleBegins(int64_t latenessNs, int ticks) noexcept {
    if (clock::TickObserver* observer = timer_.Observer()) {
        observer->CycleStarted(latenessNs, ticks);
    }
}

void Engine::CycleTick(const midi::CycleTickTimes& times) noexcept {
    if (runtime.pumpedInput != nullptr) {
        runtime.pumpedInput->SetReadLimit(times.inputUpToNs, times.systemToTimelineNs,
                                          times.inputUpToCycleEndNs);
    }
    // Set before RunPass, like the read limit above, so the pass works with this tick's times.
    runtime.cycleEndNs = times.cycleEndNs;
    const int64_t idealNs = times.idealNs;
    clock::TickObserver* observer = timer_.Observer();
    if (observer != nullptr) {
        observer->BeforeTick();
    }
    // RunPass may return without playing; the observer still gets its AfterTick.
    RunPass(idealNs, EngineLock::PassLocking::TryAndDefer);
    if (observer != nullptr) {
        observer->AfterTick();
    }
}

void Engine::PumpInput() {
    if (engineActive != 0 && runtime.pumpedInput != nullptr) {
        runtime.pumpedInput->Pump();
    }
}

void Engine::RunPass(int64_t idealNs, EngineLock::PassLocking locking) {
    // A first look without the lock. Owed passes are dropped whenever the engine is found or made
    // inactive, so a later start does not play them.
    if (engineActive == 0) {
        engineLock.ForgetOwedPasses();
        return;
    }
    const int passes = engineLock.TryLockForPass(locking);
    if (passes == 0) {
        return;  // another thread holds the lock: the next tick runs this pass too
    }
    // A nonzero pass count means the lock is already held; adopting it releases it on each return
    // below.
    std::lock_guard<model::EngineLock> lock(engineLock, std::adopt_lock);
    if (engineActive == 0) {
        engineLock.ForgetOwedPasses();
        return;  // held by clearing since the first look
    }
    if (queues.AnswerStopRequest()) {
        engineLock.ForgetOwedPasses();
        engineActive = 0;
        return;
    }
    if (deviceLoss.Lost()) {
        engineLock.ForgetOwedPasses();
        engineActive = 0;  // a device went away: nothing more is sent until a new choice
        return;
    }
    // The clock path also runs while appliedMode is still nonzero after the mode has gone back to
    // 0.
    if (model.clockSettings.mode != 0 || clockRuntime.appliedMode != 0) {
        TickUnderClock(*this, passes, idealNs);  // the keys on the master clock
        return;
    }
    ReadInput(*this);  // once, before the oldest pass: input that came meanwhile counts from it
    PlayKeysOfPasses(*this, passes, idealNs);
}

int Engine::Panic() {
    int stopped = 0;
    EditBetweenPasses([this, &stopped] {
        for (KeySetting& key : model.keySettings) {
            // Counted before StopPattern changes the key, so the result is the number of patterns
            // that were active.
            stopped += key.active == 1 ? 1 : 0;
            StopPattern(key, model.patternSettings.startStep);
        }
    });
    sentValues.Forget();  // knobs turned on the sampler: Panic sends everything again
    RequestRepaint();
    return stopped;
}

}  // namespace keytrig::engine
