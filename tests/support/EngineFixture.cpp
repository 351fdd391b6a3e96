/*
 * Builds an engine on virtual ports for each test and drives it by hand: messages are fed to the
 * input, ticks run on call, and output is read back from where the last read stopped.
 */
#include "EngineFixture.h"

#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

// The backend is declared first, so it is built before the engine that refers to it and destroyed
// after it.
OwnEngine::OwnEngine()
    : backend(std::make_unique<midi::VirtualPorts>(VirtualInAndOut())),
      engine(std::make_unique<Engine>(*backend)) {}

void EngineFixture::SetUp() {
    SetDefaultSettings(engine->model);
    ASSERT_TRUE(engine->StartWithoutTimer(kIn, kOut));
}

void EngineFixture::Tick(int count) {
    for (int i = 0; i < count; ++i) {
        engine->Tick();
    }
}

void EngineFixture::Feed(int status, int data1, int data2) {
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(status, data1, data2)));
}

MidiList EngineFixture::TakeSent() {
    const MidiList sent = MessagesOf(backend->Written(kOut, taken));
    // Moves the starting point for the next Written call past what was just returned.
    taken += sent.size();
    return sent;
}

}  // namespace keytrig::test
