#pragma once

#include <sys/types.h>

#include <string>

namespace keytrig::test {

// A JACK server of the test's own, `jackd --no-realtime -d dummy -r 48000 -p 256` under a
// name no running server has, made the default for this process (JACK_DEFAULT_SERVER)
// while it lives.
class JackServer {
  public:
    static constexpr unsigned kSampleRate = 48000;
    static constexpr unsigned kPeriodFrames = 256;

    // Why no server can be started here, or empty when jackd is installed.
    static std::string MissingReason();

    JackServer();  // starts it and waits until a client can join (bounded)
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Running() const { return pid_ > 0; }
    const std::string& Name() const { return name_; }
    // Ends the server as a user's SIGTERM would: its clients get their shutdown call.
    void Stop();
    bool Start();  // again, under the same name once it has one

  private:
    bool ReserveName(int n);
    void ReleaseName();
    bool StartOnce();

    std::string name_;
    std::string previousDefault_;
    bool hadDefault_ = false;
    pid_t pid_ = -1;
    int nameLock_ = -1;
};

}  // namespace keytrig::test
