#pragma once

#include <sys/types.h>

#include <string>

#include "ScopedEnvironment.h"

namespace keytrig::test {

// A PipeWire daemon of the test's own, with no session manager and no sound hardware: a
// dummy driver node clocks the graph at a fixed rate and period. It lives in a private
// runtime folder under a name of its own, which this process's PipeWire clients (PipeWire's
// libjack among them) reach through PIPEWIRE_RUNTIME_DIR and PIPEWIRE_REMOTE while the
// object lives, so that parallel tests never meet.
class PipeWireServer {
  public:
    static constexpr const char* kProgram = "/usr/bin/pipewire";

    PipeWireServer(unsigned sampleRate, unsigned periodFrames);  // not started yet
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Starts it (again, under the same name) and waits until a JACK client can join.
    bool Start();
    void Stop();  // SIGTERM: its clients are told it has gone
    bool Running() const { return pid_ > 0; }
    const std::string& Name() const { return name_; }
    std::string Command() const;
    // What went wrong: the reason, and the end of the daemon's log.
    const std::string& Problem() const { return problem_; }

  private:
    bool WriteConfig(unsigned sampleRate, unsigned periodFrames);
    void Fail(const std::string& reason);

    std::string folder_;
    std::string name_;
    std::string problem_;
    pid_t pid_ = -1;
    bool prepared_ = false;
    ScopedEnvironment environment_;
};

}  // namespace keytrig::test
