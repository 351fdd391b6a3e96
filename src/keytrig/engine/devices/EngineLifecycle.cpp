#include <chrono>
#include <mutex>
#include <thread>

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/PumpedInput.h"
#include "keytrig/midi/port/MidiSystem.h"

namespace keytrig::engine {

using namespace model;

void Engine::ListDevices() {
    runtime.devices = ports_.Devices();
    if (EngineCallbacks* callbacks = callbacks_.load(std::memory_order_acquire)) {
        callbacks->DevicesChanged();
    }
}

void Engine::CloseStreams() {
    MidiSetup& setup = model.midiSetup;
    if (runtime.midiOutStream != nullptr) {
        runtime.midiOutStream->DriveTicks(nullptr);  // no cycle's tick reads the streams now
    }
    if (setup.inputOpen == 1) {
        runtime.pumpedInput = nullptr;
        runtime.midiInStream.reset();
        setup.inputOpen = 0;
    }
    if (setup.outputOpen == 1) {
        runtime.midiOutStream.reset();
        setup.outputOpen = 0;
    }
}

const midi::DeviceInfo* Engine::SelectedDevice(bool input) const {
    const int32_t chosen = input ? model.midiSetup.midiInDevice : model.midiSetup.midiOutDevice;
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= runtime.devices.size()) {
        return nullptr;
    }
    return &runtime.devices[static_cast<std::size_t>(chosen)];
}

void Engine::ChooseDevice(const midi::DeviceInfo& device) {
    if (device.id < 0 || static_cast<std::size_t>(device.id) >= runtime.devices.size() ||
        runtime.devices[static_cast<std::size_t>(device.id)] != device) {
        return;  // not a device of the list as it is now
    }
    (device.input ? model.midiSetup.midiInDevice : model.midiSetup.midiOutDevice) = device.id;
    runtime.goneDevices[device.input].clear();
}

void Engine::OpenChosenStreams() {
    MidiSetup& setup = model.midiSetup;
    if (const midi::DeviceInfo* in = SelectedDevice(true); in != nullptr && setup.inputOpen == 0) {
        runtime.midiInStream = ports_.OpenInput(*in, {0, timer_.OnPortTime()});
        setup.inputOpen = runtime.midiInStream != nullptr ? 1 : 0;
        // PortMidi's input is stamped in whole ms when the tick reads it: on average half
        // a tick after it came. JACK's carries its frame's time.
        clockRuntime.inputReadDelayNs = in->backend == midi::PortBackend::PortMidi ? 500'000 : 0;
        // Pulses the input lost before it was opened are none of this clock's.
        clockRuntime.pulsesLeftOutSeen =
            runtime.midiInStream != nullptr ? runtime.midiInStream->ClockPulsesLeftOut() : 0;
        if (runtime.midiInStream != nullptr && runtime.cycleDriven &&
            !midi::RunsItsOwnCycle(*in)) {
            auto pumped = std::make_unique<PumpedInput>(std::move(runtime.midiInStream));
            runtime.pumpedInput = pumped.get();
            runtime.midiInStream = std::move(pumped);
        }
    }
    if (const midi::DeviceInfo* out = SelectedDevice(false);
        out != nullptr && setup.outputOpen == 0) {
        runtime.midiOutStream = ports_.OpenOutput(*out);
        setup.outputOpen = runtime.midiOutStream != nullptr ? 1 : 0;
        sentValues.Forget();  // a new stream may lead to another sampler
        if (runtime.midiOutStream != nullptr && runtime.cycleDriven) {
            runtime.midiOutStream->DriveTicks(&cycleDriver_);
        }
    }
}

bool Engine::BothStreamsOpen() const {
    return model.midiSetup.inputOpen == 1 && model.midiSetup.outputOpen == 1;
}

void Engine::Start() {
    SetDefaultSettings(model);
    runtime.engineHeld = 0;
    runtime.lostDevices[0].clear();
    runtime.lostDevices[1].clear();
    queues.Create();
    queues.SelfTest();
    timer_.Start();
    ports_.Initialize();
    ListDevices();
}

bool Engine::StartWithoutTimer(int inDevice, int outDevice, int32_t inputBufferSize) {
    engineActive = 0;
    CloseStreams();
    const bool queuesMade = queues.TryCreate();
    runtime.devices = ports_.Devices();
    MidiSetup& setup = model.midiSetup;
    setup.midiInDevice = inDevice;
    setup.midiOutDevice = outDevice;
    if (const midi::DeviceInfo* in = SelectedDevice(true)) {
        runtime.midiInStream = ports_.OpenInput(*in, {inputBufferSize, false});
    }
    if (const midi::DeviceInfo* out = SelectedDevice(false)) {
        runtime.midiOutStream = ports_.OpenOutput(*out);
    }
    setup.inputOpen = runtime.midiInStream != nullptr ? 1 : 0;
    setup.outputOpen = runtime.midiOutStream != nullptr ? 1 : 0;
    sentValues.Forget();  // as when SelectDevice opens the output
    const bool running = BothStreamsOpen() && queuesMade;
    engineActive = running ? 1 : 0;
    return running;
}

void Engine::Hold() {
    queues.SendStopRequest();
    engineActive = 1;  // the request is queued first, so the tick meets it before any stream
    timer_.Wake();     // a parked clock ticks at once
    WaitForHoldAnswer();
    runtime.engineHeld = 1;
    // The queues give C++ no ordering: meet the tick's lock once, so everything the
    // answering pass did happens before what the caller does next.
    std::lock_guard<model::EngineLock> ordered(engineLock);
}

// The answer comes with the next tick: within a millisecond on the timer, within a period
// (up to 85 ms) on JACK's cycle, so the wait sleeps between looks. A tick that will not
// answer (a device is lost; a JACK cycle does not come, its server stalled or stopped) is
// answered for here, under the lock the cycle's ticks only try.
void Engine::WaitForHoldAnswer() {
    constexpr int kYieldingLooks = 64;
    constexpr auto kLookInterval = std::chrono::microseconds(50);
    const auto start = std::chrono::steady_clock::now();
    for (int looks = 0; !queues.AcknowledgementArrived(); ++looks) {
        if (deviceLoss.Lost() ||
            (runtime.cycleDriven && std::chrono::steady_clock::now() - start >=
                                        std::chrono::nanoseconds(kHoldCycleWaitNs))) {
            std::lock_guard<model::EngineLock> lock(engineLock);
            if (queues.AnswerStopRequest()) {  // or a tick did meanwhile: its answer is there
                engineLock.ForgetOwedPasses();
                engineActive = 0;
            }
            continue;
        }
        if (looks < kYieldingLooks) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(kLookInterval);
        }
    }
}

void Engine::Release() {
    runtime.engineHeld = 0;
    if (BothStreamsOpen() && !deviceLoss.Lost()) {
        engineActive = 1;
        timer_.Wake();
    }
}

bool Engine::BeginDeviceChange() {
    if (runtime.deviceSelectBusy == 1 || runtime.engineHeld == 1) {
        return false;
    }
    runtime.deviceSelectBusy = 1;
    Hold();
    timer_.Stop();
    CloseStreams();
    return true;
}

void Engine::EndDeviceChange() {
    // A JACK output runs the ticks in its process callback; the timer then only reads a
    // PortMidi input for it, and parks when the input is JACK's too.
    const midi::DeviceInfo* in = SelectedDevice(true);
    const midi::DeviceInfo* out = SelectedDevice(false);
    runtime.cycleDriven = out != nullptr && midi::RunsItsOwnCycle(*out);
    timer_.SetDrivenElsewhere(runtime.cycleDriven,
                              in != nullptr && !midi::RunsItsOwnCycle(*in));
    timer_.Start();
    deviceLoss.Clear();  // a device still gone reports itself again as it opens
    OpenChosenStreams();
    Release();
    runtime.deviceSelectBusy = 0;
    RequestRepaint();
}

void Engine::SelectDevice(const midi::DeviceInfo& device) {
    if (!BeginDeviceChange()) {
        return;
    }
    ChooseDevice(device);
    EndDeviceChange();
}

void Engine::Stop() {
    if (!timer_.Running()) {
        return;  // never started, or stopped already
    }
    Hold();
    timer_.Stop();
    queues.Destroy();
    CloseStreams();
}

}  // namespace keytrig::engine
