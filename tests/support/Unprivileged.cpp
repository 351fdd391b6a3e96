/*
 * Runs a function without root's rights so that file permissions take effect. For root it forks,
 * drops to another user in the child, and brings the text back through a pipe and the status
 * through the exit code. Otherwise the function runs in this process, where its changes to memory
 * stay visible to the caller.
 */
#include "Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace keytrig::test {

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Lies above the statuses a body may return, so a failed drop cannot be mistaken for a result.
constexpr int kCannotDrop = 250;
}  // namespace

UnprivilegedOutcome RunUnprivileged(const std::function<int(std::string& text)>& body) {
    UnprivilegedOutcome outcome{0, {}};
    if (geteuid() != 0) {
        outcome.status = body(outcome.text);
        return outcome;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(channel[0]);
        // The groups must go first, since setgroups and setgid need the privilege that setuid
        // gives up.
        if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0 ||
            geteuid() != kNobody) {
            _exit(kCannotDrop);
        }
        std::string text;
        const int status = body(text);
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = write(channel[1], text.data() + sent, text.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        _exit(status);
    }
    // While the parent held its own write end open, read would never report the end of the data.
    close(channel[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            outcome.text.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(channel[0]);
    // Waiting comes after draining the pipe: a child with more text than the pipe holds would
    // otherwise block in write forever.
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) == kCannotDrop) {
        throw std::runtime_error("the unprivileged child could not run");
    }
    outcome.status = WEXITSTATUS(waitStatus);
    return outcome;
}

void GiveToUnprivileged(const std::filesystem::path& path) {
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNogroup) != 0) {
        throw std::runtime_error("chown failed for " + path.string());
    }
}

}  // namespace keytrig::test
