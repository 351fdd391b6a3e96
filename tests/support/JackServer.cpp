#include "JackServer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "PipeWireServer.h"
#include "ServerProcess.h"

namespace keytrig::test {

namespace {
constexpr const char* kJackd = "/usr/bin/jackd";
constexpr const char* kStartLock = "/tmp/keytrig-test-jackd-start.lock";
// jackd keeps its servers in one registry of eight places per machine, and a server that
// ends without leaving it (one killed, or ending with a test's death-test child) keeps its
// place until a server of the same name starts. Tests therefore take their names from a
// small fixed set, trying the next where one is in use, so such places are taken back.
constexpr int kServerNames = 6;
constexpr const char* kNameLockPrefix = "/tmp/keytrig-test-jackd-";
constexpr const char* kNoSuchServer = "keytrig-test-no-such-server";
// What `pw-jack` puts first on the library path (it names it /usr/${LIB}/...).
constexpr const char* kPipeWireJackFolder = "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack";

bool ClientCanJoin() {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("keytrig-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

enum class Join { Joined, ServerEnded, TimedOut };

// Waits (bounded) until a client can join the server, which has the pid given or, for -1,
// is watched by its owner.
Join WaitUntilClientCanJoin(pid_t server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (server > 0 && ServerProcessExited(server)) {
            return Join::ServerEnded;
        }
        if (ClientCanJoin()) {
            return Join::Joined;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Join::TimedOut;
}

std::string LibraryName(JackLibrary library) {
    return library == JackLibrary::PipeWire ? "PipeWire's libjack" : "jackd2's libjack";
}

// The libjack the test was registered for, when it says so.
bool WantedLibrary(JackLibrary& wanted) {
    const char* value = std::getenv("KEYTRIG_TEST_JACK_LIBRARY");
    if (value == nullptr || *value == '\0') {
        return false;
    }
    wanted = std::string(value) == "pipewire" ? JackLibrary::PipeWire : JackLibrary::Jackd2;
    return true;
}
}  // namespace

std::string LoadedJackLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

JackLibrary LoadedJackLibrary() {
    static const JackLibrary library =
        LoadedJackLibraryPath().find("/pipewire-0.3/jack/") != std::string::npos
            ? JackLibrary::PipeWire
            : JackLibrary::Jackd2;
    return library;
}

std::string JackServer::MissingReason() {
    JackLibrary wanted = LoadedJackLibrary();
    WantedLibrary(wanted);
    if (wanted == JackLibrary::PipeWire) {
        if (access(PipeWireServer::kProgram, X_OK) != 0) {
            return std::string(PipeWireServer::kProgram) +
                   " is not installed (Debian package pipewire; "
                   "scripts/install-deps.sh installs it)";
        }
        if (access((std::string(kPipeWireJackFolder) + "/libjack.so.0").c_str(), R_OK) != 0) {
            return std::string("PipeWire's libjack is not installed in ") + kPipeWireJackFolder +
                   " (Debian package pipewire-jack; scripts/install-deps.sh installs it)";
        }
        return {};
    }
    if (access(kJackd, X_OK) != 0) {
        return std::string(kJackd) +
               " is not installed (Debian package jackd2; "
               "scripts/install-deps.sh installs it)";
    }
    return {};
}

JackServer::JackServer() {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    JackLibrary wanted = LoadedJackLibrary();
    if (WantedLibrary(wanted) && wanted != LoadedJackLibrary()) {
        wrongLibrary_ = true;
        problem_ = "this test is meant for " + LibraryName(wanted) + " but runs on " +
                   LibraryName(LoadedJackLibrary()) + " (" + LoadedJackLibraryPath() +
                   "): run it under pw-jack, or with " + kPipeWireJackFolder +
                   " first in LD_LIBRARY_PATH";
        return;
    }
    if (LoadedJackLibrary() == JackLibrary::PipeWire) {
        pipeWire_ = std::make_unique<PipeWireServer>(kSampleRate, kPeriodFrames);
        name_ = pipeWire_->Name();
    }
    Start();
}

JackServer::~JackServer() {
    WaitForStall();
    Stop();
    ReleaseName();
}

bool JackServer::Running() const {
    return pipeWire_ ? pipeWire_->Running() : pid_ > 0;
}

std::string JackServer::Command() const {
    if (pipeWire_) {
        return pipeWire_->Command();
    }
    return std::string("jackd -n ") + name_ + " --no-realtime -d dummy -r " +
           std::to_string(kSampleRate) + " -p " + std::to_string(kPeriodFrames);
}

std::string JackServer::Problem() const {
    if (Running()) {
        return {};
    }
    if (pipeWire_ && !pipeWire_->Problem().empty()) {
        return pipeWire_->Problem();
    }
    return problem_.empty() ? "the JACK server is not running" : problem_;
}

bool JackServer::Start() {
    if (wrongLibrary_) {
        return false;
    }
    if (pipeWire_) {
        if (!pipeWire_->Start()) {
            return false;
        }
        if (WaitUntilClientCanJoin(-1) != Join::Joined) {
            pipeWire_->Stop();
            problem_ = "PipeWire runs, but no JACK client could join it within 10 s";
            return false;
        }
        return true;
    }
    return StartJackd();
}

bool JackServer::StartJackd() {
    if (pid_ > 0) {
        return true;
    }
    // jackd 1.9.21 fails now and then when several servers start at the same moment (they
    // share one registry): servers start one at a time on this machine, and a start that
    // fails is tried again.
    const int lock = open(kStartLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0) {
        flock(lock, LOCK_EX);
    }
    bool started = false;
    if (!name_.empty()) {
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = StartOnce();
        }
    }
    for (int i = 0; i < 3 * kServerNames && !started && name_.empty(); ++i) {
        if (i != 0 && i % kServerNames == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all in use
        }
        if (!ReserveName(i % kServerNames)) {
            continue;
        }
        for (int attempt = 0; attempt < 2 && !started; ++attempt) {
            started = StartOnce();
        }
        if (!started) {
            ReleaseName();
        }
    }
    if (lock >= 0) {
        close(lock);
    }
    problem_ = started ? "" : "jackd did not start";
    return started;
}

// Takes name n while no other JackServer holds it (its lock file) and no server answers
// to it. The name stays this object's, also while its server is stopped, so that clients
// left from before a Stop never find another test's server under it.
bool JackServer::ReserveName(int n) {
    const std::string lockPath = std::string(kNameLockPrefix) + std::to_string(n) + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) {
        return false;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        return false;
    }
    const std::string name = "keytrig-test-" + std::to_string(n);
    environment_.Set("JACK_DEFAULT_SERVER", name);
    if (ClientCanJoin()) {  // a server started by other means
        close(lock);
        return false;
    }
    name_ = name;
    nameLock_ = lock;
    return true;
}

void JackServer::ReleaseName() {
    if (nameLock_ >= 0) {
        close(nameLock_);
    }
    nameLock_ = -1;
    if (!pipeWire_) {
        name_.clear();
    }
}

// Starts jackd under name_ (also this process's default server) and waits until a client
// can join.
bool JackServer::StartOnce() {
    pid_ = StartServerProcess({kJackd, "-n", name_, "--no-realtime", "-d", "dummy", "-r",
                               std::to_string(kSampleRate), "-p", std::to_string(kPeriodFrames)});
    if (pid_ < 0) {
        return false;
    }
    switch (WaitUntilClientCanJoin(pid_)) {
        case Join::Joined:
            return true;
        case Join::ServerEnded:
            pid_ = -1;
            return false;
        case Join::TimedOut:
            Stop();
            return false;
    }
    return false;
}

void JackServer::Stop() {
    WaitForStall();
    if (pipeWire_) {
        pipeWire_->Stop();
        return;
    }
    if (pid_ <= 0) {
        return;
    }
    StopServerProcess(pid_);
    pid_ = -1;
}

bool JackServer::StallFor(int ms) {
    if (pipeWire_ || pid_ <= 0 || staller_ > 0) {
        return false;
    }
    int stopped[2];
    if (pipe(stopped) != 0) {
        return false;
    }
    const pid_t server = pid_;
    const timespec stall{ms / 1000, (ms % 1000) * 1'000'000L};
    staller_ = fork();
    if (staller_ == 0) {
        // Only async-signal-safe calls: the test process has threads.
        const char ok = kill(server, SIGSTOP) == 0 ? 1 : 0;
        (void)!write(stopped[1], &ok, 1);
        nanosleep(&stall, nullptr);
        kill(server, SIGCONT);
        _exit(0);
    }
    close(stopped[1]);
    char ok = 0;
    const bool told = staller_ > 0 && read(stopped[0], &ok, 1) == 1;
    close(stopped[0]);
    return told && ok == 1;
}

bool JackServer::Stalled() {
    if (staller_ > 0 && waitpid(staller_, nullptr, WNOHANG) == staller_) {
        staller_ = -1;
    }
    return staller_ > 0;
}

void JackServer::WaitForStall() {
    if (staller_ > 0) {
        waitpid(staller_, nullptr, 0);
        staller_ = -1;
    }
}

NoJackServer::NoJackServer() {
    environment_.Set("JACK_DEFAULT_SERVER", kNoSuchServer);
    environment_.Set("PIPEWIRE_REMOTE", kNoSuchServer);
}

}  // namespace keytrig::test
