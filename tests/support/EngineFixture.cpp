#include "EngineFixture.h"

#include "KeySetups.h"
#include "keytrig/engine/offline/EngineStateSnapshot.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

void ResetGlobalsToProcessStart() {
    ResetEngineStateToProcessStart();
}

void EngineFixture::SetUp() {
    ResetGlobalsToProcessStart();
    SetDefaultSettings();
    backend = std::make_unique<VirtualMidiBackend>(VirtualInAndOut());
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
    const MidiList sent = MessagesOf(backend->Written(kOut, taken));
    taken += sent.size();
    return sent;
}

}  // namespace keytrig::test
