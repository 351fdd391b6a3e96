/*
 * Starts and stops the engine and changes its devices while a timer thread runs the ticks. A
 * device change holds the engine, stops the timer, closes the streams, alters the choice and then
 * starts everything again. The two queues carry the stop request and its answer, and midiSetup
 * holds the chosen numbers and open flags. StartEngine must come first, since HoldEngine needs its
 * queues and a running timer.
 */
#include "keytrig/engine/devices/EngineLifecycle.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "keytrig/clock/EngineTimer.h"
#include "keytrig/engine/devices/DeviceChange.h"
#include "keytrig/engine/devices/DeviceCommands.h"
#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/devices/DeviceRescan.h"
#include "keytrig/engine/devices/JackDeviceItems.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/PmQueue.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/midi/port/DeviceName.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {
constexpr int32_t kSelfTestFirst = 1234567890;
constexpr int32_t kSelfTestSecond = 987654321;

// The lifecycle's fields of engineRuntime under their own names.
DeviceMenu*& deviceMenu = engineRuntime.deviceMenu;
int32_t& deviceSelectBusy = engineRuntime.deviceSelectBusy;
int32_t& engineHeld = engineRuntime.engineHeld;

// Pm_QueueCreate reports failure only by null, so CheckPm is handed PortMidi's out-of-memory error
// instead. StopEngine destroys the queues.
PmQueue* CreateQueue() {
    PmQueue* queue = Pm_QueueCreate(kEngineQueueLength, sizeof(int32_t));
    if (queue == nullptr) {
        CheckPm(pmInsufficientMemory);
    }
    return queue;
}

// Two different values show up a lost or swapped message. Both are taken out again, as a leftover
// would pass for the tick's answer in HoldEngine.
void QueueSelfTest() {
    int32_t first = kSelfTestFirst;
    int32_t second = kSelfTestSecond;
    CheckPm(Pm_Enqueue(fromEngineQueue, &first));
    CheckPm(Pm_Enqueue(fromEngineQueue, &second));
    int32_t out1 = 0;
    int32_t out2 = 0;
    CheckPm(Pm_Dequeue(fromEngineQueue, &out1));
    CheckPmStream(Pm_Dequeue(fromEngineQueue, &out2), nullptr);
    if (out1 != kSelfTestFirst || out2 != kSelfTestSecond) {
        FailWithMessage("Pm_Dequeue produced unexpected result.");
    }
}

void ListDevices() {
    MidiBackend& backend = midiBackend();
    const int count = backend.CountDevices();
    CheckPm(count);
    // Higher numbers would leave the command range. Device 3 gets kFirstDeviceCommand + 3, which
    // DeviceFromCommand turns back into 3.
    for (int d = 0; d < count && d < kMaxListedDevices; ++d) {
        const PmDeviceInfo* info = backend.GetDeviceInfo(d);
        if (info == nullptr || deviceMenu == nullptr) {
            continue;
        }
        if (info->input != 0) {
            deviceMenu->AppendDevice(true, DisplayDeviceName(info->name), kFirstDeviceCommand + d);
        } else if (info->output != 0) {
            deviceMenu->AppendDevice(false, DisplayDeviceName(info->name), kFirstDeviceCommand + d);
        }
    }
    if (deviceMenu != nullptr) {
        AppendJackDeviceItems(*deviceMenu);
    }
}

void CloseStreams() {
    MidiBackend& backend = midiBackend();
    // The flags let this skip a side that is not open, and tell OpenChosenStreams later which
    // sides to open.
    if (midiSetup.inputOpen == 1) {
        CheckPm(backend.Close(midiSetup.midiInStream));
        midiSetup.inputOpen = 0;
    }
    if (midiSetup.outputOpen == 1) {
        CheckPm(backend.Close(midiSetup.midiOutStream));
        midiSetup.outputOpen = 0;
    }
}

// The direction comes from the backend, not from the command, so one command range serves both
// menus. An unknown command or device leaves the choice as it was.
void ChooseDevice(int commandId) {
    const int device = DeviceFromCommand(commandId);
    if (device < 0) {
        return;
    }
    const PmDeviceInfo* info = midiBackend().GetDeviceInfo(device);
    if (info == nullptr) {
        return;
    }
    const bool input = info->input != 0;
    if (!input && info->output == 0) {
        return;
    }
    if (deviceMenu != nullptr) {
        deviceMenu->CheckDevice(input, commandId);
    }
    (input ? midiSetup.midiInDevice : midiSetup.midiOutDevice) = device;
}

void OpenChosenStreams() {
    MidiBackend& backend = midiBackend();
    if (midiSetup.midiInDevice >= 0 && midiSetup.inputOpen == 0) {
        CheckPm(backend.OpenInput(&midiSetup.midiInStream, midiSetup.midiInDevice, nullptr,
                                  kInputBufferSize, EngineTimerTimeProc(), nullptr));
        midiSetup.inputOpen = 1;
    }
    if (midiSetup.midiOutDevice >= 0 && midiSetup.outputOpen == 0) {
        CheckPm(backend.OpenOutput(&midiSetup.midiOutStream, midiSetup.midiOutDevice, nullptr,
                                   kOutputBufferSize, EngineTimerTimeProc(), nullptr,
                                   kOutputLatency));
        midiSetup.outputOpen = 1;
        ForgetSentValues();  // a new stream may lead to another sampler
    }
}

bool BothStreamsOpen() {
    return midiSetup.inputOpen == 1 && midiSetup.outputOpen == 1;
}
}  // namespace

void SetDeviceMenu(DeviceMenu* menu) {
    deviceMenu = menu;
}

void StartEngine() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SetDefaultSettings();
    engineHeld = 0;
    ForgetLostDevices();
    fromEngineQueue = CreateQueue();
    toEngineQueue = CreateQueue();
    QueueSelfTest();
    // The queues must exist by now, because a tick may look for a request.
    StartEngineTimer();
    CheckPm(midiBackend().Initialize());
    ListDevices();
}

void HoldEngine() {
    int32_t request = kStopRequest;
    CheckPmStream(Pm_Enqueue(toEngineQueue, &request), nullptr);
    engineActive = 1;  // the request is queued first, so the tick meets it before any stream
    int32_t acknowledgement = 0;
    // Spins until a tick answers, so the timer must be running; after StopEngineTimer this would
    // never end.
    while (Pm_Dequeue(fromEngineQueue, &acknowledgement) == 0) {
    }
    engineHeld = 1;
    // The queues give C++ no ordering: meet the tick's lock once, so everything the
    // answering pass did happens before what the caller does next.
    std::lock_guard<std::mutex> ordered(engineLock);
}

void ReleaseEngine() {
    engineHeld = 0;
    // With only one side open, the engine is not set active.
    if (BothStreamsOpen() && !DeviceLost()) {
        engineActive = 1;
    }
}

void SelectDevice(int commandId) {
    if (!BeginDeviceChange()) {
        return;
    }
    ChooseDevice(commandId);
    EndDeviceChange();
}

bool BeginDeviceChange() {
    // Refusing while held matters: EndDeviceChange ends the hold and could let the engine run
    // under a dialog that still edits the model.
    if (deviceSelectBusy == 1 || engineHeld == 1) {
        return false;
    }
    deviceSelectBusy = 1;
    // The order counts: the hold needs a live timer, and the streams may close only when no tick
    // can still use them.
    HoldEngine();
    StopEngineTimer();
    CloseStreams();
    return true;
}

// Call only after BeginDeviceChange returned true. The loss is cleared before the streams open, so
// a report made while opening survives and keeps ReleaseEngine from setting the engine active.
void EndDeviceChange() {
    StartEngineTimer();
    ClearDeviceLost();  // a device still gone reports itself again as it opens
    OpenChosenStreams();
    ReleaseEngine();
    deviceSelectBusy = 0;
    RequestRepaint();
}

void RemoveDeviceItems() {
    if (deviceMenu != nullptr) {
        deviceMenu->RemoveDevices();
    }
}

void ListDeviceItems() {
    ListDevices();
}

void ChooseDeviceItem(int commandId) {
    ChooseDevice(commandId);
}

void StopEngine() {
    HoldEngine();
    // Ends the last tick before the queues are destroyed. engineHeld stays 1, so device changes
    // are refused until StartEngine resets it.
    StopEngineTimer();
    CheckPm(Pm_QueueDestroy(fromEngineQueue));
    CheckPm(Pm_QueueDestroy(toEngineQueue));
    fromEngineQueue = nullptr;
    toEngineQueue = nullptr;
    CloseStreams();
}

std::string SelectedDeviceName(bool input) {
    const int32_t device = input ? midiSetup.midiInDevice : midiSetup.midiOutDevice;
    if (device < 0 || deviceMenu == nullptr) {
        return {};
    }
    // The name is read back from the menu item, so without a menu even a chosen device has none.
    return deviceMenu->DeviceItemText(input, DeviceCommandId(device));
}

}  // namespace keytrig::engine
