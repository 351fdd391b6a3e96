#include "BenchEngine.h"

#include "EngineState.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "PmQueue.h"
#include "Sequencer.h"

namespace {
constexpr PmDeviceID kIn = 0;
constexpr PmDeviceID kOut = 1;
}  // namespace

BenchEngine::BenchEngine()
    : backend_({{"Bench In", true}, {"Bench Out", false}}, std::size_t{1} << 16) {
    SetMidiBackend(&backend_);
    SetDefaultSettings();
    backend_.OpenInput(&midiSetup.midiInStream, kIn, nullptr, 0, nullptr, nullptr);
    backend_.OpenOutput(&midiSetup.midiOutStream, kOut, nullptr, 100, nullptr, nullptr, 0);
    backend_.SetRecorderWrap(kOut, true);
    midiSetup.inputOpen = 1;
    midiSetup.outputOpen = 1;
    fromEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
    toEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
    engineActive = 1;
}

BenchEngine::~BenchEngine() {
    engineActive = 0;
    backend_.Close(midiSetup.midiInStream);
    backend_.Close(midiSetup.midiOutStream);
    midiSetup.midiInStream = nullptr;
    midiSetup.midiOutStream = nullptr;
    midiSetup.inputOpen = 0;
    midiSetup.outputOpen = 0;
    Pm_QueueDestroy(fromEngineQueue);
    Pm_QueueDestroy(toEngineQueue);
    fromEngineQueue = nullptr;
    toEngineQueue = nullptr;
    SetMidiBackend(nullptr);
}

std::size_t BenchEngine::Written() const {
    return backend_.WrittenCount(kOut);
}

void BenchEngine::RecordTimes(bool on) {
    backend_.SetRecordTimes(kOut, on);
}
