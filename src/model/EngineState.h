#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace keytrig::model {

// 1 lets each sequencer tick run; with 0 the tick returns at once.
extern std::atomic<int32_t> engineActive;

// Held by the sequencer for each whole pass; the user-interface thread takes it around
// writes that must land between two passes. Never held while waiting for the engine.
extern std::mutex engineLock;

// Holds the engine by clearing engineActive, and puts the remembered value back when it
// goes out of scope. Callers that rewrite play state also take engineLock inside it.
class EngineFlagHold {
  public:
    EngineFlagHold() noexcept : remembered_(engineActive.exchange(0)) {}
    ~EngineFlagHold() { engineActive = remembered_; }
    EngineFlagHold(const EngineFlagHold&) = delete;
    EngineFlagHold& operator=(const EngineFlagHold&) = delete;

  private:
    int32_t remembered_;
};

}  // namespace keytrig::model
