#include "EngineFixture.h"

#include "EngineState.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "PmQueue.h"
#include "SentValueMemory.h"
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
    SetSendChangedOnly(false);
}

void EngineFixture::SetUp() {
    ResetGlobalsToProcessStart();
    SetDefaultSettings();
    backend = std::make_unique<VirtualMidiBackend>(
        std::vector<VirtualMidiBackend::Device>{{"Virtual In", true}, {"Virtual Out", false}});
    engine = std::make_unique<OfflineEngine>(*backend);
    ASSERT_TRUE(engine->Running());
}

void EngineFixture::TearDown() {
    engine.reset();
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
