/*
 * Starts an engine over three virtual ports before a test and stops it afterwards, unless the test
 * already did so through Stop, which clears the flag TearDown looks at. Helpers open devices by
 * index, set a key playing and read device names back.
 */
#include "RunningEngineFixture.h"

#include <vector>

#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

// The engine is built from the backend and the callbacks, so both are declared before it and, as
// members die in reverse order, outlive it.
OwnRunningEngine::OwnRunningEngine()
    : backend(std::make_unique<midi::VirtualPorts>(std::vector<midi::VirtualPorts::Device>{
          {"In A", true}, {"Out A", false}, {"In B", true}})),
      engine(std::make_unique<Engine>(*backend, &callbacks)) {}

void RunningEngineFixture::SetUp() {
    // The threadsafe style re-runs the test binary for a death test, because a bare fork is risky
    // once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine->Start();
}

void RunningEngineFixture::TearDown() {
    if (running) {
        engine->Stop();
    }
}

void RunningEngineFixture::Stop() {
    engine->Stop();
    running = false;
}

void RunningEngineFixture::Select(int device) {
    const std::vector<midi::DeviceInfo> devices = engine->Devices();
    // A negative number turns into a huge size_t here and fails the check as well.
    ASSERT_LT(static_cast<std::size_t>(device), devices.size());
    engine->SelectDevice(devices[static_cast<std::size_t>(device)]);
}

void RunningEngineFixture::StartKey1() {
    Select(0);
    Select(1);
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    keySettings[1].msPerStep = 10;
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 1, 100)));
}

std::vector<std::string> RunningEngineFixture::Listed(bool input) const {
    std::vector<std::string> names;
    for (const midi::DeviceInfo& device : engine->Devices()) {
        if (device.input == input) {
            names.push_back(ItemName(device));
        }
    }
    return names;
}

std::string RunningEngineFixture::Chosen(bool input) const {
    const midi::DeviceInfo* device = engine->SelectedDevice(input);
    return device != nullptr ? ItemName(*device) : std::string();
}

}  // namespace keytrig::test
