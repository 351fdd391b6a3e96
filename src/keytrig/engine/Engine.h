#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "keytrig/clock/EngineTimer.h"
#include "keytrig/engine/EngineCallbacks.h"
#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/sync/ClockRuntime.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/HoldQueues.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/midi/port/MidiPorts.h"
#include "keytrig/model/EngineLock.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::engine {

inline constexpr int32_t kTickCountLimit = 86'400'000;  // 24 hours of ticks
inline constexpr int32_t kLoopCountLimit = 50'000;

struct RescanOutcome {
    bool refused = false;  // a device change was running, or the engine is held
    // The chosen device's name where no device of that name and direction is left.
    std::string lostInput;
    std::string lostOutput;
};

// One MIDI engine: its model, the state it keeps between passes, the memory of the values
// it sent, its ports and its 1 ms timer. The window program and keytrig-cli play each
// make one on the system's ports; a render, an analysis and each test make their own,
// on virtual ports, often from a copy of another engine's model.
//
// Two threads use it: the user-interface thread (everything but the tick) and the thread
// that runs the ticks: the timer's, or, while the output is a JACK port, JACK's process
// callback (the timer's thread then only reads a PortMidi input for it). They meet through
// engineActive, the hold's queues and the engine lock, as the edit functions below use
// them; on JACK's thread the lock is only ever tried.
class Engine final : public midi::DeviceLossListener, public midi::PortsChangeListener {
  public:
    explicit Engine(midi::MidiPorts& ports, EngineCallbacks* callbacks = nullptr);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The model, under the names the sequencer has always given it.
    model::Model model;
    // 1 lets each tick run; with 0 the tick returns at once and the engine clock parks.
    // Whatever makes it 1 while the timer runs calls Timer().Wake() (Hold, Release and the
    // clearing holds of the edits do).
    std::atomic<int32_t> engineActive{0};
    // Held by the tick for each whole pass; the user-interface thread takes it around
    // writes that must land between two passes. Never held while waiting for the engine.
    // Priority inheritance: an editor preempted while it holds the lock runs at the tick's
    // priority until it lets go.
    model::EngineLock engineLock;

    EngineRuntime runtime;
    SentValueMemory sentValues;
    DeviceLoss deviceLoss;
    HoldQueues queues;
    // The master clock and each key's place on it (Internal, Follow MIDI Clock).
    ClockRuntime clockRuntime;

    // Start-up: random seed, model defaults, the queues with their self-test, the 1 ms
    // timer running Tick, the ports' device list (DevicesChanged follows).
    void Start();
    // Shutdown: hold, stop the timer, destroy the queues, close the open streams. Sends
    // no MIDI.
    void Stop();

    // Without a timer, for callers that run Tick themselves (tests, benchmarks, renders,
    // analyses): the queues, the input and output opened as SelectDevice opens them (a
    // device of -1 stays closed), and engineActive 1 when both are open and the queues
    // were made. Returns whether it runs.
    bool StartWithoutTimer(int inDevice, int outDevice, int32_t inputBufferSize = 0);

    // Stops the sequencer from doing any work and returns once it has confirmed. While an
    // output's cycle runs the ticks and no cycle answers within kHoldCycleWaitNs (a
    // stalled or stopped JACK server), this thread answers itself under the lock.
    void Hold();
    static constexpr int64_t kHoldCycleWaitNs = 100'000'000;
    // Lets the sequencer work again if, and only if, both streams are open.
    void Release();

    // The devices as the ports listed them last (start-up or rescan).
    const std::vector<midi::DeviceInfo>& Devices() const { return runtime.devices; }
    // Closes both streams, makes `device` the chosen one of its direction (a device of the
    // list), and opens what is chosen. The engine runs once both directions are open.
    void SelectDevice(const midi::DeviceInfo& device);
    // The chosen device of a direction, if any.
    const midi::DeviceInfo* SelectedDevice(bool input) const;
    // Reads the device list anew, as after plugging a device in or out, and reopens the
    // chosen devices by their displayed name and direction (of several with one name, the
    // same occurrence). A side whose device is gone is left with none; a device lost to an
    // earlier rescan is looked for again.
    RescanOutcome Rescan();
    // The device the last rescan did not find for this direction, while that side still
    // has no device; empty otherwise.
    std::string LostDeviceName(bool input) const;
    // After PortsChanged: the ports that come and go (JACK's) listed anew without touching
    // the open streams. A chosen port that went away is lost as a device is (the engine
    // stops sending, the callbacks are told); when a port of that name comes back, it is
    // chosen again, which connects to it. Refused (false) while a device change runs or
    // the engine is held; the caller tries again later.
    bool RefreshDevices();
    // The chosen port that went away for this direction, while no other is chosen.
    std::string GoneDeviceName(bool input) const;

    // The whole engine: one pass on the timer thread, for the tick due at `idealNs`.
    // Answers a stop request, reads the MIDI input, starts and stops keys, and plays
    // every due step.
    void Tick(int64_t idealNs = 0);
    // The ticks as an output's cycle runs them (JACK's process callback): the same pass,
    // the lock only tried (a pass that cannot have it runs with the next tick's).
    void CycleBegins(int64_t latenessNs, int ticks) noexcept;
    void CycleTick(const midi::CycleTickTimes& times) noexcept;
    // Stops every pattern between passes; the next pass releases held Audio In notes.
    // Returns how many keys were playing.
    int Panic();

    // The edit interface: every change of what the tick reads goes through these.
    // Runs `edit` between two passes: under engineLock, so a pass sees all of it or none.
    template <typename Edit>
    void EditBetweenPasses(Edit&& edit) {
        std::lock_guard<model::EngineLock> lock(engineLock);
        std::forward<Edit>(edit)();
    }
    // Runs `edit` with the engine held by clearing engineActive and engineLock taken, then
    // `whileHeld` (if any) still held but without the lock; engineActive is then put back.
    // For rewrites of play state, such as a preset load or New.
    void EditWithEngineCleared(const std::function<void()>& edit,
                               const std::function<void()>& whileHeld = {});
    // Runs `read` with the engine held by clearing engineActive (no lock): for reading the
    // whole model at once, as a preset save does.
    void ReadWithEngineCleared(const std::function<void()>& read);
    // A copy of the model, taken between two passes.
    void CopyModel(model::Model& into);

    // Sets the step range; every key starts over from the new start step.
    void ChangeStepRange(int32_t startStep, int32_t endStep);
    void ChangePatternMode(int32_t mode);
    // The trigger note of a part table row (0..kPartCount-1); other rows are ignored.
    void ChangeTriggerNote(int32_t row, int32_t note);
    // The send flag of a sound parameter (0..kSoundParamCount-1); other indices are ignored.
    void ChangeSendFlag(int32_t param, int32_t value);
    // Channel 1..16 with its status bytes; other numbers are ignored. A new output channel
    // may lead to another sampler: the values sent are forgotten.
    void ChangeMidiInChannel(int32_t channel);
    void ChangeMidiOutChannel(int32_t channel);
    // File New: the model's defaults, playing keys stopped without note-offs, the MIDI
    // set-up left alone. syncMenuChecks (may be empty) runs after the rewrite and before
    // engineActive gets its earlier value back.
    void NewDocument(const std::function<void()>& syncMenuChecks = {});
    // A preset's stored fields, read whole beforehand. Playing keys go on playing; a key
    // whose currentStep lies outside the step range read starts over at startStep.
    void LoadPreset(model::ConstPresetBytes bytes,
                    const std::function<void()>& syncMenuChecks = {});
    // The stored fields as a preset's bytes, with the engine held by clearing engineActive.
    void SavePreset(model::PresetBytes bytes);

    // "Send Changed Values Only".
    void SetSendChangedOnly(bool on) { sentValues.SetSendChangedOnly(on); }
    bool SendChangedOnly() const { return sentValues.SendChangedOnly(); }

    // MIDI input events read and messages written since the engine was made; any thread.
    uint64_t InputEventsRead() const {
        return runtime.inputEventsRead.load(std::memory_order_relaxed);
    }
    uint64_t MessagesSent() const { return runtime.messagesSent.load(std::memory_order_relaxed); }
    // Steps left out whole because the output had no room for them; any thread.
    uint64_t StepsLeftOut() const { return runtime.stepsLeftOut.load(std::memory_order_relaxed); }
    // Periods the output's server lost (JACK's xruns) and the steps written into them,
    // which may not have arrived; the user-interface thread.
    midi::MidiOutput::LostPeriods OutputPeriodsLost() const {
        return runtime.midiOutStream != nullptr ? runtime.midiOutStream->PeriodsLost()
                                                : midi::MidiOutput::LostPeriods{};
    }
    // Messages the input had no room for (never a key-up); the user-interface thread.
    uint64_t InputLeftOut() const {
        return runtime.midiInStream != nullptr ? runtime.midiInStream->LeftOut() : 0;
    }

    // A device gone while open: what it said, empty while none is lost.
    bool DeviceLost() const { return deviceLoss.Lost(); }
    std::string DeviceLostText() const { return deviceLoss.Text(); }
    void OnDeviceLost(const char* text) noexcept override;
    void OnPortsChanged() noexcept override;

    // Asks the owner for a repaint; must return at once from any thread.
    void RequestRepaint() noexcept;

    // Where the engine's news goes (nullptr: nowhere). Any time; a call already under way
    // may still reach the one before.
    void SetCallbacks(EngineCallbacks* callbacks) {
        callbacks_.store(callbacks, std::memory_order_release);
    }

    clock::EngineTimer& Timer() { return timer_; }
    const clock::EngineTimer& Timer() const { return timer_; }
    midi::MidiPorts& Ports() { return ports_; }

  private:
    static void TimerTick(void* self, int64_t idealNs);
    void RunPass(int64_t idealNs, model::EngineLock::PassLocking locking);
    // The timer's call while an output's cycle runs the ticks: reads a PortMidi input.
    void PumpInput();
    void WaitForHoldAnswer();
    void ListDevices();
    void CloseStreams();
    void OpenChosenStreams();
    bool BothStreamsOpen() const;
    bool BeginDeviceChange();
    void EndDeviceChange();
    void ChooseDevice(const midi::DeviceInfo& device);

    midi::MidiPorts& ports_;
    std::atomic<EngineCallbacks*> callbacks_;
    clock::EngineTimer timer_;
    // What an output's cycle calls to run the ticks.
    class CycleDriver final : public midi::CycleTicks {
      public:
        explicit CycleDriver(Engine& engine) : engine_(engine) {}
        void CycleBegins(int64_t latenessNs, int ticks) noexcept override {
            engine_.CycleBegins(latenessNs, ticks);
        }
        void CycleTick(const midi::CycleTickTimes& times) noexcept override {
            engine_.CycleTick(times);
        }

      private:
        Engine& engine_;
    };
    CycleDriver cycleDriver_{*this};
};

// Hold for its scope and Release however the scope is left: for work that must find the
// sequencer stopped for longer than a pass.
class EngineHeld {
  public:
    explicit EngineHeld(Engine& engine) : engine_(engine) { engine_.Hold(); }
    ~EngineHeld() { engine_.Release(); }
    EngineHeld(const EngineHeld&) = delete;
    EngineHeld& operator=(const EngineHeld&) = delete;

  private:
    Engine& engine_;
};

}  // namespace keytrig::engine
