#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/Result.h"

namespace keytrig::cli {

// Test-only switch. With the variable set to a file path, the command runs on in-memory
// MIDI devices instead of PortMidi: one input (device 0, "Virtual In") fed from event text
// lines the command reads on standard input (their times are ignored: each message is fed
// when its line arrives), and one output (device 1, "Virtual Out") whose recording is
// written to that path as event text when the command stops. Unset, PortMidi is used.
inline constexpr const char* kTestMidiVariable = "KEYTRIG_CLI_TEST_MIDI";

class TestMidi {
  public:
    static constexpr int kIn = 0;
    static constexpr int kOut = 1;

    // nullptr when the variable is not set.
    static std::unique_ptr<TestMidi> FromEnvironment();
    ~TestMidi();
    TestMidi(const TestMidi&) = delete;
    TestMidi& operator=(const TestMidi&) = delete;

    // Feeds the messages of every whole line so far; a part line waits for its end.
    model::Outcome Take(std::string_view bytes);
    midi::MidiPorts& Ports() { return backend_; }
    // Everything the output recorded, each at its milliseconds since originNs (steady clock).
    model::Outcome WriteRecording(int64_t originNs) const;

  private:
    explicit TestMidi(std::string recordingPath);

    std::string recordingPath_;
    midi::VirtualPorts backend_;
    std::string pending_;
    int64_t line_ = 0;
};

}  // namespace keytrig::cli
