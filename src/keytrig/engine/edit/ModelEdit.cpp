/*
 * Applies changes to the model while the engine may be running. Single settings go through
 * EditBetweenPasses alone; replacing the whole document, or several keys at once, also clears
 * engineActive for the duration, so that the caller's follow-up runs before the engine resumes.
 * Saving takes the same hold just to read. Changes that put the receiver's values in doubt, a new
 * output channel or a new document, finish by forgetting the values sent so far.
 */
#include <mutex>

#include "keytrig/engine/Engine.h"

namespace keytrig::engine {

using namespace model;

namespace {
// Holds an engine by clearing engineActive, and puts the earlier value back when it goes
// out of scope (waking a clock that parked meanwhile).
class EngineFlagHold {
  public:
    // The exchange reads and clears the flag in one atomic step. A hold taken inside another
    // remembers 0 and puts back 0, so only the outermost one sets the engine going again, and an
    // engine that was stopped stays stopped.
    EngineFlagHold(std::atomic<int32_t>& engineActive, clock::EngineTimer& timer) noexcept
        : engineActive_(engineActive), timer_(timer), remembered_(engineActive.exchange(0)) {}
    ~EngineFlagHold() {
        // The flag is restored ahead of the wake, so a woken clock does not find it still cleared.
        engineActive_ = remembered_;
        if (remembered_ != 0) {
            timer_.Wake();
        }
    }
    EngineFlagHold(const EngineFlagHold&) = delete;
    EngineFlagHold& operator=(const EngineFlagHold&) = delete;

  private:
    std::atomic<int32_t>& engineActive_;
    clock::EngineTimer& timer_;
    int32_t remembered_;
};
}  // namespace

void Engine::EditWithEngineCleared(const std::function<void()>& edit,
                                   const std::function<void()>& whileHeld) {
    // Declared first so that it outlives both calls: the flag returns only after whileHeld has
    // finished, or when either call throws.
    const EngineFlagHold hold(engineActive, timer_);
    EditBetweenPasses(edit);
    if (whileHeld) {
        whileHeld();
    }
}

void Engine::ReadWithEngineCleared(const std::function<void()>& read) {
    const EngineFlagHold hold(engineActive, timer_);
    read();
}

void Engine::ChangeStepRange(int32_t startStep, int32_t endStep) {
    EditBetweenPasses([&] {
        model.patternSettings.startStep = startStep;
        model.patternSettings.endStep = endStep;
        // The counters move to the new start in the same edit as the range, so the two change
        // together.
        for (KeySetting& key : model.keySettings) {
            ResetKeyCounters(key, startStep);
        }
    });
}

void Engine::ChangePatternMode(int32_t mode) {
    EditBetweenPasses([&] { model.patternSettings.patternMode = mode; });
}

void Engine::ChangeTriggerNote(int32_t row, int32_t note) {
    if (!IsPart(row)) {
        return;
    }
    EditBetweenPasses([&] { model.partTable[row].triggerNote = note; });
}

void Engine::ChangeSendFlag(int32_t param, int32_t value) {
    if (param < 0 || param >= kSoundParamCount) {
        return;
    }
    EditBetweenPasses([&] { model.patternSettings.sendFlags[param] = value; });
}

void Engine::ChangeMidiInChannel(int32_t channel) {
    EditBetweenPasses([&] { SetMidiInChannel(model.midiSetup, channel); });
}

void Engine::ChangeMidiOutChannel(int32_t channel) {
    if (!IsChannel(channel)) {
        return;
    }
    EditBetweenPasses([&] { SetMidiOutChannel(model.midiSetup, channel); });
    // With only changed values being sent, values remembered from the old channel would be left
    // out on the new one, which never received them.
    sentValues.Forget();
}

void Engine::NewDocument(const std::function<void()>& syncMenuChecks) {
    // The send flags too are read by the sequencer, so they change inside the hold.
    EditWithEngineCleared([this] { SetDefaultSettings(model); }, syncMenuChecks);
    sentValues.Forget();
}

void Engine::LoadPreset(ConstPresetBytes bytes, const std::function<void()>& syncMenuChecks) {
    EditWithEngineCleared(
        [&] {
            // The old lengths must be read before decoding overwrites them. Current steps are then
            // brought into the new range, and only after that adjusted to the new lengths.
            const StepLengths before = StepLengthsOf(model);
            DecodeIntoModel(bytes, model);
            BringCurrentStepsIntoRange(model);
            KeepCurrentStepsAtNewLengths(model, before);
        },
        syncMenuChecks);
    sentValues.Forget();
}

void Engine::SavePreset(PresetBytes bytes) {
    ReadWithEngineCleared([&] { EncodeModel(model, bytes); });
}

}  // namespace keytrig::engine
