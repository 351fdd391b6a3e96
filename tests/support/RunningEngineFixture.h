#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineNames.h"
#include "RecordingCallbacks.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::test {

// The ports and engine of a running-engine fixture, made before the names into them.
struct OwnRunningEngine {
    OwnRunningEngine();
    std::unique_ptr<midi::VirtualPorts> backend;
    RecordingCallbacks callbacks;
    std::unique_ptr<engine::Engine> engine;
};

// An engine started on its real timer with three virtual devices, "In A" (0), "Out A" (1)
// and "In B" (2); none is open. Stopped at the end unless the test stopped it.
class RunningEngineFixture : public ::testing::Test,
                             protected OwnRunningEngine,
                             protected EngineNames {
  protected:
    RunningEngineFixture() : EngineNames(*engine) {}
    void SetUp() override;
    void TearDown() override;

    void Stop();
    // Chooses the listed device of this number (its place in the engine's list).
    void Select(int device);
    // Opens In A and Out A and starts key 1 playing every step, 10 ms apart.
    void StartKey1();
    // The names of the devices listed for a direction, and the chosen one's ("" for none).
    std::vector<std::string> Listed(bool input) const;
    std::string Chosen(bool input) const;

    bool running = true;
};

}  // namespace keytrig::test
