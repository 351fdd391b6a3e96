#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingDeviceMenu.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"

namespace keytrig::test {

// The engine started on its real timer with three virtual devices, "In A" (0), "Out A" (1)
// and "In B" (2), listed into a recording menu; none is open. Stopped at the end unless
// the test stopped it.
class RunningEngineFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void Stop();
    // Opens In A and Out A and starts key 1 playing every step, 10 ms apart.
    void StartKey1();

    std::unique_ptr<engine::VirtualMidiBackend> backend;
    RecordingDeviceMenu menu;
    bool running = true;
};

}  // namespace keytrig::test
