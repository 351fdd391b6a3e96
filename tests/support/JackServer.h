#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "ScopedEnvironment.h"

namespace keytrig::test {

class PipeWireServer;

// The libjack this process runs on: jackd2's, or PipeWire's, which `pw-jack` puts first on
// the library path.
enum class JackLibrary { Jackd2, PipeWire };
JackLibrary LoadedJackLibrary();
std::string LoadedJackLibraryPath();

// A JACK server of the test's own, for the libjack the process runs on, under a name no
// running server has, made this process's default while it lives:
// - on jackd2's, `jackd --no-realtime -d dummy -r 48000 -p 256` (JACK_DEFAULT_SERVER);
// - on PipeWire's, a PipeWire daemon on a dummy driver at the same rate and period in a
//   private runtime folder (see PipeWireServer.h).
// KEYTRIG_TEST_JACK_LIBRARY=pipewire (or jackd2) says which one the test was meant for; a
// process that runs on the other one starts no server and says why (Problem()).
class JackServer {
  public:
    static constexpr unsigned kSampleRate = 48000;
    static constexpr unsigned kPeriodFrames = 256;

    // Why no server can be started here (the programs are not installed), or empty.
    static std::string MissingReason();
    static bool OnPipeWire() { return LoadedJackLibrary() == JackLibrary::PipeWire; }

    JackServer();  // starts it and waits until a client can join (bounded)
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Running() const;
    const std::string& Name() const { return name_; }
    // The server's command line, for what a benchmark prints.
    std::string Command() const;
    // Why it is not running, for the test's message.
    std::string Problem() const;
    // Ends the server as a user's SIGTERM would: its clients get their shutdown call.
    void Stop();
    bool Start();  // again, under the same name once it has one
    // Stalls jackd (SIGSTOP) for `ms`, as a server that stops answering, from a process of
    // its own that resumes it (SIGCONT) whatever becomes of this one; returns once the
    // server is stopped. False where the server is not a jackd of ours. WaitForStall
    // returns once it runs again.
    bool StallFor(int ms);
    bool Stalled();
    void WaitForStall();

  private:
    bool ReserveName(int n);
    void ReleaseName();
    bool StartJackd();
    bool StartOnce();

    std::string name_;
    std::string problem_;
    ScopedEnvironment environment_;
    std::unique_ptr<PipeWireServer> pipeWire_;
    pid_t pid_ = -1;
    pid_t staller_ = -1;
    int nameLock_ = -1;
    bool wrongLibrary_ = false;
};

// While it lives, this process's JACK clients find no server, whichever libjack it runs on.
class NoJackServer {
  public:
    NoJackServer();

  private:
    ScopedEnvironment environment_;
};

}  // namespace keytrig::test
