#pragma once

#include <cstdint>
#include <string>

namespace keytrig::engine {

class Engine;

// What a busy port left out, told to the user once a second at most, only while the
// counts grow: "Midi Out could not keep up: 37 steps left out", the same for the input's
// notes, and the periods a JACK server lost with the steps written into them ("JACK lost
// 1 period: 16 steps may not have arrived"). Called on the user-interface thread about
// once a second.
class LeftOutReport {
  public:
    // The words for what was left out since the last call, or empty when nothing new was
    // left out (a new stream starts its count again).
    std::string Next(const Engine& engine);

  private:
    uint64_t steps_ = 0;
    uint64_t notes_ = 0;
    uint64_t periods_ = 0;
};

// "steps left out 37", the input's count and the lost periods, for a --stats line; under
// Follow MIDI Clock also the pulses ignored as noise.
std::string LeftOutCounts(const Engine& engine);

}  // namespace keytrig::engine
