#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WorkedTimeline.h"
#include "keytrig/engine/offline/TimedMessage.h"

namespace keytrig::test {

// The worked timeline as the renderer's inputs and outputs.

// Every expected message with the tick it is sent in.
std::vector<engine::TimedMessage> ExpectedMessages(const TimelineCase& c);

// The inputs as event text, written in several styles the format allows.
std::string TimelineText(const TimelineCase& c);

// The inputs as a type 1 Standard MIDI File of division 96: the tempo map in track 1
// (600,000 µs a quarter, then 499,000 from tick 96, then 480,000 from tick 173), the notes
// in track 2 with running status. Ticks 0, 173 and 233 fall at 0, 1000.24 and 1300.24 ms.
std::vector<uint8_t> TimelineMidiFile(const TimelineCase& c);

}  // namespace keytrig::test
