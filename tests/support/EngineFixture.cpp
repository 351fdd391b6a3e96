#include "EngineFixture.h"

#include "EngineState.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "PmQueue.h"
#include "Sequencer.h"

void ResetGlobalsToProcessStart() {
    engineActive = 0;
    SetMidiInChannel(1);
    SetMidiOutChannel(1);
    midiSetup.midiInDevice = -1;
    midiSetup.midiOutDevice = -1;
    midiSetup.midiInStream = nullptr;
    midiSetup.midiOutStream = nullptr;
    midiSetup.inputOpen = 0;
    midiSetup.outputOpen = 0;
    SetRepaintHook(nullptr);
}

void EngineFixture::SetUp() {
    ResetGlobalsToProcessStart();
    SetDefaultSettings();
    backend = std::make_unique<VirtualMidiBackend>(
        std::vector<VirtualMidiBackend::Device>{{"Virtual In", true}, {"Virtual Out", false}});
    SetMidiBackend(backend.get());
    ASSERT_EQ(backend->OpenInput(&midiSetup.midiInStream, kIn, nullptr, 0, nullptr, nullptr),
              pmNoError);
    ASSERT_EQ(
        backend->OpenOutput(&midiSetup.midiOutStream, kOut, nullptr, 100, nullptr, nullptr, 0),
        pmNoError);
    midiSetup.inputOpen = 1;
    midiSetup.outputOpen = 1;
    fromEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
    toEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
    ASSERT_NE(fromEngineQueue, nullptr);
    ASSERT_NE(toEngineQueue, nullptr);
    engineActive = 1;
}

void EngineFixture::TearDown() {
    engineActive = 0;
    Pm_QueueDestroy(fromEngineQueue);
    Pm_QueueDestroy(toEngineQueue);
    fromEngineQueue = nullptr;
    toEngineQueue = nullptr;
    SetMidiBackend(nullptr);
    ResetGlobalsToProcessStart();
    backend.reset();
}

void EngineFixture::Tick(int count) {
    for (int i = 0; i < count; ++i) {
        SequencerTick(0, nullptr);
    }
}

void EngineFixture::Feed(int status, int data1, int data2) {
    ASSERT_TRUE(backend->Feed(kIn, Pm_Message(status, data1, data2)));
}

MidiList EngineFixture::TakeSent() {
    MidiList sent;
    for (const auto& event : backend->Written(kOut, taken)) {
        sent.push_back(MidiBytes::FromMessage(event.message));
    }
    taken += sent.size();
    return sent;
}
