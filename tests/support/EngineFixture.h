#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "MidiBytes.h"
#include "keytrig/engine/offline/OfflineEngine.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"

namespace keytrig::test {

// The model at its defaults, one virtual input (device 0) and one virtual output
// (device 1) opened as the engine opens them, PortMidi's queues, and engineActive 1.
// Tests call SequencerTick themselves: no timer runs.
class EngineFixture : public ::testing::Test {
  protected:
    static constexpr PmDeviceID kIn = engine::OfflineEngine::kIn;
    static constexpr PmDeviceID kOut = engine::OfflineEngine::kOut;

    void SetUp() override;
    void TearDown() override;

    void Tick(int count = 1);
    void Feed(int status, int data1, int data2);
    void KeyDown(int key, int velocity = 100) { Feed(0x90, key, velocity); }
    void KeyUp(int key) { Feed(0x80, key, 64); }
    // Everything written to the output since the last call.
    MidiList TakeSent();

    std::unique_ptr<engine::VirtualMidiBackend> backend;
    std::unique_ptr<engine::OfflineEngine> engine;
    std::size_t taken = 0;
};

// Resets every global the engine and model keep to its state at process start.
void ResetGlobalsToProcessStart();

}  // namespace keytrig::test
