#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "EngineNames.h"
#include "KeySetups.h"
#include "MidiBytes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::test {

// The ports and the engine a fixture owns, made before the names that point into it.
struct OwnEngine {
    OwnEngine();
    std::unique_ptr<midi::VirtualPorts> backend;
    std::unique_ptr<engine::Engine> engine;
};

// An engine of the test's own at the model's defaults, one virtual input (device 0) and
// one virtual output (device 1) opened as the engine opens them, its queues made, and
// engineActive 1. Tests call Tick themselves: no timer runs.
class EngineFixture : public ::testing::Test, protected OwnEngine, protected EngineNames {
  protected:
    static constexpr int kIn = 0;
    static constexpr int kOut = 1;

    EngineFixture() : EngineNames(*engine) {}
    void SetUp() override;

    void Tick(int count = 1);
    void Feed(int status, int data1, int data2);
    void KeyDown(int key, int velocity = 100) { Feed(0x90, key, velocity); }
    void KeyUp(int key) { Feed(0x80, key, 64); }
    // Everything written to the output since the last call.
    MidiList TakeSent();

    std::size_t taken = 0;
};

}  // namespace keytrig::test
