#pragma once

#include <cstddef>
#include <memory>

#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::bench {

// An engine at the model's defaults on virtual ports opened as the program opens them,
// with its queues and engineActive 1, for as long as it lives. The output recorder wraps,
// so it never fills.
class BenchEngine {
  public:
    BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    engine::Engine& Get() { return *engine_; }
    model::Model& Model() { return engine_->model; }
    midi::VirtualPorts& Ports() { return backend_; }
    std::size_t Written() const;
    void RecordTimes(bool on);

  private:
    midi::VirtualPorts backend_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace keytrig::bench
