/*
 * Runs a command on in-memory MIDI devices, with event text as the input and a recording as the
 * output. Text arrives in pieces of any size, is cut into lines and fed to the virtual input
 * message by message. What was written to the virtual output is later saved as event text through
 * an atomic file write.
 */
#include "keytrig/cli/TestMidi.h"

#include <cstdlib>

#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/io/EventText.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;
using namespace io;

std::unique_ptr<TestMidi> TestMidi::FromEnvironment() {
    const char* path = std::getenv(kTestMidiVariable);
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<TestMidi>(new TestMidi(path));
}

// The order of the devices gives them their numbers, so it must agree with kIn and kOut.
TestMidi::TestMidi(std::string recordingPath)
    : recordingPath_(std::move(recordingPath)),
      backend_({{"Virtual In", true}, {"Virtual Out", false}}) {}

TestMidi::~TestMidi() = default;

// Text after the last newline is kept for the next call: "a\nb" handles "a" and holds "b" until
// its newline comes. Line numbers run on across calls, so messages count from the start of the
// input.
Outcome TestMidi::Take(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ++line_;
        const Result<std::vector<TimedMessage>> events =
            ParseEventText(std::string_view(pending_).substr(start, end - start));
        if (!events) {
            // Drops the bad line and those already fed before it, so a later call goes on with the
            // next line and repeats nothing.
            pending_.erase(0, end + 1);
            return Outcome::Failure("standard input: line " + std::to_string(line_) + ": " +
                                    events.error());
        }
        for (const TimedMessage& event : *events) {
            if (!backend_.Feed(kIn, event.message)) {
                pending_.erase(0, end + 1);
                return Outcome::Failure("standard input: line " + std::to_string(line_) +
                                        ": the virtual input did not take the message");
            }
        }
    }
    pending_.erase(0, start);
    return {};
}

Outcome TestMidi::WriteRecording(int64_t originNs) const {
    AtomicFileWriter file;
    const auto cannot = [&](const std::string& reason) {
        return Outcome::Failure("cannot write '" + recordingPath_ + "': " + reason);
    };
    if (Outcome opened = file.Open(recordingPath_); !opened) {
        return cannot(opened.error());
    }
    EventTextWriter text(file.stream());
    for (const midi::VirtualPorts::RecordedEvent& event : backend_.Written(kOut)) {
        // Whole milliseconds, rounded down: 2,700,000 ns after the origin gives 2. An event from
        // before the origin is placed at 0.
        text.Add(std::max<int64_t>(0, (event.timeNs - originNs) / 1'000'000), event.message);
    }
    if (Outcome finished = text.Finish(); !finished) {
        const Outcome written = file.WritesSoFar();
        return cannot(written ? finished.error() : written.error());
    }
    if (Outcome committed = file.Commit(); !committed) {
        return cannot(committed.error());
    }
    return {};
}

}  // namespace keytrig::cli
