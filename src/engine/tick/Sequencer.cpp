#include "keytrig/engine/tick/Sequencer.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

PmQueue*& toEngineQueue = engineRuntime.toEngineQueue;
PmQueue*& fromEngineQueue = engineRuntime.fromEngineQueue;

namespace {

// The tick at which the key's currentStep is due in its current pass:
// ((N * loopCount) + (currentStep - startStep)) * msPerStep, in 64 bits. A boundary that
// not even 64 bits hold lies beyond any tickCount, so such a step never comes due.
bool StepIsDue(const KeySetting& key, int64_t startStep, int64_t endStep) {
    const int64_t steps = endStep - startStep + 1;
    int64_t boundary;
    if (__builtin_mul_overflow(steps, static_cast<int64_t>(key.loopCount), &boundary) ||
        __builtin_add_overflow(boundary, key.currentStep - startStep, &boundary) ||
        __builtin_mul_overflow(boundary, static_cast<int64_t>(key.msPerStep), &boundary)) {
        return false;
    }
    return boundary == key.tickCount;
}

void AdvanceStep(KeySetting& key, int32_t startStep, int32_t endStep, int32_t mode) {
    const int64_t next = static_cast<int64_t>(key.currentStep) + 1;
    if (next == static_cast<int64_t>(endStep) + 1 || next > std::numeric_limits<int32_t>::max()) {
        key.currentStep = startStep;
        if (mode != ModeValue(PatternMode::PlayOnceWhileHeld)) {
            key.loopCount = key.loopCount + 1;
        }
        return;
    }
    key.currentStep = static_cast<int32_t>(next);
}

// The step's StepOn value, or -1 (neither on nor off) for a step outside the arrays.
int32_t StepOnValue(const KeySetting& key, int32_t step) {
    return IsStep(step) ? key.steps[ParamIndex(StepParam::StepOn)][step] : -1;
}

// Returns true when a stop request was answered: the pass then does nothing else.
bool AnswerStopRequest() {
    for (;;) {
        int32_t message = 0;
        const PmError result = Pm_Dequeue(toEngineQueue, &message);
        CheckPm(result);
        if (result == 0) {
            return false;
        }
        if (message == kStopRequest) {
            int32_t acknowledgement = kStopRequest;
            CheckPm(Pm_Enqueue(fromEngineQueue, &acknowledgement));
            engineActive = 0;
            return true;
        }
    }
}

void KeyDown(KeySetting& key, int32_t mode) {
    if (mode == ModeValue(PatternMode::LoopUntilPressedAgain)) {
        key.active = key.active == 1 ? 0 : 1;
    } else {
        key.active = 1;
    }
    ResetKeyCounters(key);
}

void KeyUp(KeySetting& key, int32_t mode) {
    if (mode == ModeValue(PatternMode::LoopUntilPressedAgain)) {
        return;
    }
    key.active = 0;
    ResetKeyCounters(key);
}

void HandleInputMessage(PmMessage message) {
    const int32_t status = Pm_MessageStatus(message);
    const int32_t keyNumber = Pm_MessageData1(message);
    const int32_t velocity = Pm_MessageData2(message);
    if (keyNumber >= kKeyCount) {
        return;
    }
    KeySetting& key = keySettings[keyNumber];
    const int32_t mode = patternSettings.patternMode;
    if (status == midiSetup.inNoteOnStatus) {
        if (velocity >= 1 && velocity <= 127) {
            KeyDown(key, mode);
        } else if (velocity == 0) {
            KeyUp(key, mode);
        }
    } else if (status == midiSetup.inNoteOffStatus) {
        KeyUp(key, mode);
    }
}

void ReadInput() {
    PortMidiStream* input = midiSetup.midiInStream;
    MidiBackend& backend = midiBackend();
    for (;;) {
        const PmError polled = backend.Poll(input);
        CheckPmStream(polled, input);
        if (polled == pmNoData) {
            return;
        }
        PmEvent event;
        const int read = backend.Read(input, &event, 1);
        if (read == pmBufferOverflow) {
            continue;
        }
        CheckPmStream(read, input);
        if (read == 0) {
            return;  // polled data that is not there to read: try again next tick
        }
        std::atomic<uint64_t>& eventsRead = engineRuntime.inputEventsRead;
        eventsRead.store(eventsRead.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        HandleInputMessage(event.message);
        RequestRepaint();
    }
}

void PlayKeys() {
    const int32_t startStep = patternSettings.startStep;
    const int32_t endStep = patternSettings.endStep;
    const int32_t mode = patternSettings.patternMode;
    int32_t& sequencerKeyIndex = engineRuntime.sequencerKeyIndex;
    for (sequencerKeyIndex = 0; sequencerKeyIndex < kKeyCount; ++sequencerKeyIndex) {
        KeySetting& key = keySettings[sequencerKeyIndex];
        const int32_t active = key.active;
        if (active == 1) {
            if (StepIsDue(key, startStep, endStep)) {
                const int32_t on = StepOnValue(key, key.currentStep);
                if (on == 1) {
                    PlayStep(sequencerKeyIndex);
                } else if (on == 0 && key.part == 0 && key.heldAudioInNotes > 0) {
                    ReleaseAudioIn(sequencerKeyIndex);
                }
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
                    ReleaseAudioIn(sequencerKeyIndex);
                }
            }
            key.tickCount = key.tickCount + 1;
        } else if (active == 0 && key.heldAudioInNotes > 0) {
            ReleaseAudioIn(sequencerKeyIndex);
        }
    }
}
}  // namespace

uint64_t InputEventsRead() {
    return engineRuntime.inputEventsRead.load(std::memory_order_relaxed);
}

void SetRepaintHook(RepaintHook hook) {
    engineRuntime.repaintHook = hook;
}

void RequestRepaint() {
    if (RepaintHook hook = engineRuntime.repaintHook.load(std::memory_order_acquire)) {
        hook();
    }
}

void SequencerTick(PtTimestamp /*timestamp*/, void* /*userData*/) {
    if (engineActive == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(engineLock);
    if (engineActive == 0) {
        return;  // held by clearing while this pass waited for the lock
    }
    if (AnswerStopRequest()) {
        return;
    }
    if (DeviceLost()) {
        engineActive = 0;  // a device went away: nothing more is sent until a new choice
        return;
    }
    ReadInput();
    PlayKeys();
}

void Panic() {
    {
        std::lock_guard<std::mutex> lock(engineLock);
        for (KeySetting& key : keySettings) {
            key.active = 0;  // held Audio In notes stay counted: the next pass releases them
            ResetKeyCounters(key);
        }
    }
    ForgetSentValues();  // knobs turned on the sampler: Panic sends everything again
    RequestRepaint();
}

}  // namespace keytrig::engine
