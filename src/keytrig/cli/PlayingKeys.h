#pragma once

#include <array>
#include <string>
#include <vector>

#include "keytrig/model/Model.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::cli {

// Follows which keys are playing (active exactly 1, as the status view lists them) and
// words each change: a key that starts as the status view shows it, "Key Number  60
// (Note C5)   :::   Sending a Pattern That Plays Part 1 at 100 BPM", a key that stops as
// its key text followed by "   :::   Stopped". Reads the model without the lock, as the
// status view does.
class PlayingKeys {
  public:
    // One line per key whose state changed since the last call, in key order.
    std::vector<std::string> Update(const model::Model& model);

  private:
    std::array<bool, model::kKeyCount> playing_{};
};

}  // namespace keytrig::cli
