#pragma once

#include <cstdint>
#include <string>

namespace keytrig::engine {

class Engine;

// What a busy port left out, told to the user once a second at most, only while the
// counts grow: "Midi Out could not keep up: 37 steps left out", and the same for the
// input's notes. Called on the user-interface thread about once a second.
class LeftOutReport {
  public:
    // The words for what was left out since the last call, or empty when nothing new was
    // left out (a new stream starts its count again).
    std::string Next(const Engine& engine);

  private:
    uint64_t steps_ = 0;
    uint64_t notes_ = 0;
};

// "37 steps left out" and the input's count, for a --stats line.
std::string LeftOutCounts(const Engine& engine);

}  // namespace keytrig::engine
