#include "RunningEngineFixture.h"

#include <vector>

#include "EngineFixture.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

void RunningEngineFixture::SetUp() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ResetGlobalsToProcessStart();
    backend = std::make_unique<VirtualMidiBackend>(
        std::vector<VirtualMidiBackend::Device>{{"In A", true}, {"Out A", false}, {"In B", true}});
    SetMidiBackend(backend.get());
    SetDeviceMenu(&menu);
    StartEngine();
}

void RunningEngineFixture::TearDown() {
    if (running) {
        StopEngine();
    }
    SetDeviceMenu(nullptr);
    SetMidiBackend(nullptr);
    ResetGlobalsToProcessStart();
}

void RunningEngineFixture::Stop() {
    StopEngine();
    running = false;
}

void RunningEngineFixture::StartKey1() {
    SelectDevice(kFirstDeviceCommand + 0);
    SelectDevice(kFirstDeviceCommand + 1);
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    keySettings[1].msPerStep = 10;
    ASSERT_TRUE(backend->Feed(0, Pm_Message(0x90, 1, 100)));
}

}  // namespace keytrig::test
