/*
 * Runs a private PipeWire daemon for tests. The constructor clears folders left by dead processes,
 * makes a runtime folder, writes the configuration there and points this process's environment at
 * it. Start launches the daemon and polls for its socket; Stop ends it but keeps folder and name,
 * so Start can follow again. Failures go through Fail, which keeps the reason with the end of the
 * log.
 */
#include "PipeWireServer.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ServerProcess.h"

namespace keytrig::test {

namespace fs = std::filesystem;

namespace {
// Tells apart several servers made by one process, whose names share its pid: process 4321 makes
// keytrig-test-4321-1, then keytrig-test-4321-2. Atomic, so that threads never draw the same
// number.
std::atomic<int> serversMade{0};

// The graph's modules, the default metadata and one dummy driver; the quantum is pinned so
// that clients get exactly the period asked for, and D-Bus is not used.
constexpr const char* kConfig = R"(context.properties = {
    core.daemon = true
    core.name = @NAME@
    support.dbus = false
    link.max-buffers = 16
    default.clock.rate = @RATE@
    default.clock.allowed-rates = [ @RATE@ ]
    default.clock.quantum = @PERIOD@
    default.clock.min-quantum = @PERIOD@
    default.clock.max-quantum = @PERIOD@
    settings.check-quantum = true
    settings.check-rate = true
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
        args = {
            factory.name = support.node.driver
            node.name = Dummy-Driver
            node.group = pipewire.dummy
            priority.driver = 20000
        }
    }
]
)";

// Each server's folder is named after the process that made it.
const std::string kFolderPrefix = "keytrig-test-pipewire-";

// A process that ended without its destructors (a death test's child) leaves its folder:
// the folders of processes no longer running are removed.
void RemoveFoldersLeftBehind(const fs::path& parent) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) {
            continue;
        }
        // atol stops at the dash after the pid, so a name ending in "4321-aB3xYz" gives 4321.
        // Without a leading number it gives 0, which the test below skips; kill would take 0 or a
        // negative value as a process group.
        const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + kFolderPrefix.size()));
        // Signal 0 only asks whether the process exists. ESRCH alone means it does not; a process
        // of another user fails with EPERM, and its folder stays.
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

std::string Substituted(std::string text, const std::string& key, const std::string& value) {
    // Replaces each occurrence, as @RATE@ and @PERIOD@ appear more than once. The search resumes
    // after the inserted text, so a value that contained the key could not loop forever.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

std::string Tail(const fs::path& path, std::size_t bytes) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}
}  // namespace

PipeWireServer::PipeWireServer(unsigned sampleRate, unsigned periodFrames) {
    const char* tmp = getenv("TMPDIR");
    const fs::path parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    RemoveFoldersLeftBehind(parent);
    std::string pattern =
        (parent / (kFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp writes the final name over the six X's in place, hence the writable string.
    if (mkdtemp(pattern.data()) == nullptr) {
        Fail("no private runtime folder could be made under " + pattern);
        return;
    }
    // Set only once the folder exists: the destructor removes whatever this names, and Fail looks
    // for a log in it.
    folder_ = pattern;
    name_ = "keytrig-test-" + std::to_string(getpid()) + "-" + std::to_string(++serversMade);
    if (!WriteConfig(sampleRate, periodFrames)) {
        return;
    }
    // Reached only with the configuration written. Otherwise Start refuses to run, problem_ keeps
    // the constructor's reason, and the environment is left as it was.
    prepared_ = true;
    environment_.Set("PIPEWIRE_RUNTIME_DIR", folder_);
    environment_.Set("PIPEWIRE_REMOTE", name_);
}

PipeWireServer::~PipeWireServer() {
    // The daemon goes first, as its socket, log and configuration are in the folder removed next.
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool PipeWireServer::WriteConfig(unsigned sampleRate, unsigned periodFrames) {
    std::string config = Substituted(kConfig, "@NAME@", name_);
    config = Substituted(config, "@RATE@", std::to_string(sampleRate));
    config = Substituted(config, "@PERIOD@", std::to_string(periodFrames));
    std::ofstream out(fs::path(folder_) / "server.conf");
    out << config;
    // Closing flushes the buffer, so the check below also catches a write that fails only then, as
    // on a full disk.
    out.close();
    if (!out) {
        Fail("its configuration could not be written in " + folder_);
        return false;
    }
    return true;
}

std::string PipeWireServer::Command() const {
    return std::string(kProgram) + " -c " + (fs::path(folder_) / "server.conf").string() +
           " (PIPEWIRE_RUNTIME_DIR=" + folder_ + ", remote " + name_ + ")";
}

void PipeWireServer::Fail(const std::string& reason) {
    problem_ = "PipeWire did not start: " + reason;
    if (!folder_.empty()) {
        // A log that is missing or empty gives an empty tail, and the reason then stands alone.
        if (const std::string log = Tail(fs::path(folder_) / "pipewire.log", 2000); !log.empty()) {
            problem_ += "\nits log ends:\n" + log;
        }
    }
}

bool PipeWireServer::Start() {
    if (pid_ > 0) {
        return true;
    }
    if (!prepared_) {
        return false;
    }
    const fs::path folder(folder_);
    // Nothing of the user's session: no configuration of theirs, no bus, no other socket.
    const std::vector<std::string> env = {
        "XDG_RUNTIME_DIR=" + folder_,
        "PIPEWIRE_RUNTIME_DIR=" + folder_,
        "XDG_CONFIG_HOME=" + (folder / "config").string(),
        "XDG_STATE_HOME=" + (folder / "state").string(),
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "PIPEWIRE_DEBUG=2",
    };
    const pid_t pid = StartServerProcess({kProgram, "-c", (folder / "server.conf").string()}, env,
                                         (folder / "pipewire.log").string());
    if (pid < 0) {
        Fail("fork failed");
        return false;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked on each round, so a daemon that ends at once is reported with its log instead of
        // after the full 10 s.
        if (ServerProcessExited(pid_)) {
            pid_ = -1;
            Fail("it ended at start");
            return false;
        }
        // The socket takes its file name from core.name in the configuration, which is name_. Its
        // presence is all this waits for; JackServer::Start then tries a real client.
        if (fs::exists(folder / name_)) {
            problem_.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A failed start leaves no daemon running, and Running() turns false so that Start can be
    // tried again.
    Stop();
    Fail("its socket did not appear within 10 s");
    return false;
}

void PipeWireServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    StopServerProcess(pid_);
    // Makes a second Stop, such as the destructor's, do nothing rather than signal a pid that may
    // by then belong to another process.
    pid_ = -1;
}

}  // namespace keytrig::test
