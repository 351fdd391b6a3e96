#include "JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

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

bool ClientCanJoin() {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("keytrig-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}
}  // namespace

std::string JackServer::MissingReason() {
    if (access(kJackd, X_OK) != 0) {
        return std::string(kJackd) +
               " is not installed (Debian package jackd2; "
               "scripts/install-deps.sh installs it)";
    }
    return {};
}

JackServer::JackServer() {
    if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) {
        hadDefault_ = true;
        previousDefault_ = previous;
    }
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    Start();
}

JackServer::~JackServer() {
    Stop();
    ReleaseName();
    if (hadDefault_) {
        setenv("JACK_DEFAULT_SERVER", previousDefault_.c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
}

bool JackServer::Start() {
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
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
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
    name_.clear();
}

// Starts jackd under name_ (also this process's default server) and waits until a client
// can join.
bool JackServer::StartOnce() {
    const std::string rate = std::to_string(kSampleRate);
    const std::string period = std::to_string(kPeriodFrames);
    std::vector<std::string> args = {kJackd, "-n", name_, "--no-realtime", "-d", "dummy",
                                     "-r",   rate, "-p",  period};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The server ends with the test process, also with one that ends by _Exit.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execv(kJackd, argv.data());
        _exit(127);
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Exited(pid_)) {
            pid_ = -1;
            return false;
        }
        if (ClientCanJoin()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

void JackServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Exited(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

}  // namespace keytrig::test
