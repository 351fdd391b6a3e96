/*
 * Launches a server with fork and execve, polls for its end and stops it. The functions share
 * nothing but the pid: the waitpid call that first sees the exit reaps the child, and later checks
 * read ECHILD as ended.
 */
#include "ServerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace keytrig::test {

namespace {
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}
}  // namespace

pid_t StartServerProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& logPath) {
    // Everything the child needs is made before fork: the test process has threads.
    std::vector<std::string> environment;
    // An inherited entry is dropped when env names the same variable, so the child never sees two
    // values for it. With PATH=/a inherited and PATH=/x in env, just PATH=/x is passed on.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = NameOf(*entry);
        bool replaced = false;
        for (const std::string& e : env) {
            replaced = replaced || NameOf(e) == name;
        }
        if (!replaced) {
            environment.emplace_back(*entry);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const char* output = logPath.empty() ? "/dev/null" : logPath.c_str();

    const pid_t pid = fork();
    // The parent leaves here, with -1 if fork failed. The child keeps to plain system calls below,
    // since another thread may have held the heap lock at the fork.
    if (pid != 0) {
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devNull = open("/dev/null", O_RDONLY);
    const int log = open(output, O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(devNull, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached when execve fails; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
}

bool ServerProcessExited(pid_t pid) {
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    return reaped == pid || (reaped < 0 && errno == ECHILD);
}

void StopServerProcess(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ServerProcessExited(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so the blocking wait that follows can reap the child.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace keytrig::test
