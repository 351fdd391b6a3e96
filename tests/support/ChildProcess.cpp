/*
 * Starts a program with its three standard streams on pipes and collects what it prints. The
 * constructor forks and keeps the parent's pipe ends. From then on Pump is what moves bytes into
 * the two text buffers, and the waiting methods call it in short rounds until their text, the end
 * of the outputs or a deadline comes. Output therefore gathers only while one of them runs. A
 * descriptor of -1 marks a stream as closed, and a pid of -1 a child that has been reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace keytrig::test {

namespace {

// Close-on-exec keeps the original pipe ends out of the started program. Otherwise the child would
// hold the write end of its own input and never see it end. The copies dup2 makes do not carry the
// flag.
void MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the test
    MakePipe(in);
    MakePipe(out);
    MakePipe(err);
    // The pointers refer into args, which outlives the exec, and execv needs the null entry at the
    // end.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // putenv keeps the pointer instead of copying the string, which is enough here because the
        // strings stay in place until execv replaces the process.
        for (const std::string& entry : env) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        // An ignored signal stays ignored across exec, so the default is put back for the program.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        // Reached only when execv fails. 127 is the shell's code for a command not found, and
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end of an output, read would
    // never report the end and Pump would never return false.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
}

// waitpid reaps the killed child so that no zombie stays behind. After a successful Wait the pid
// is -1 and this part is skipped.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, outFd_, errFd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ChildProcess::Write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // With SIGPIPE ignored, a child that closed its input shows up here as a failed write, and
        // the rest of the text is dropped without a report.
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

// One round of poll and at most one read per stream. A timeout or an interrupted poll still
// returns true, since the outputs have not ended. poll skips negative descriptors, so one ended
// stream does not disturb the other.
bool ChildProcess::Pump(int waitMs) {
    pollfd fds[] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) {
        return false;
    }
    if (poll(fds, 2, waitMs) <= 0) {
        return true;
    }
    int* ends[] = {&outFd_, &errFd_};
    std::string* texts[] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        // A hang-up counts as well as data: read first hands out what is left in the pipe and only
        // then returns 0.
        if (fds[i].revents == 0) {
            continue;
        }
        char bytes[4096];
        const ssize_t n = read(*ends[i], bytes, sizeof bytes);
        if (n > 0) {
            texts[i]->append(bytes, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(*ends[i]);
            *ends[i] = -1;
        }
    }
    return true;
}

// stream refers to out_ or err_, which Pump extends during the loop. The search covers everything
// collected so far, so text that came before the call counts too.
bool ChildProcess::WaitFor(const std::string& stream, const std::string& text,
                           std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (stream.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !Pump(10)) {
            return stream.find(text) != std::string::npos;
        }
    }
    return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds bound) {
    return WaitFor(out_, text, bound);
}

bool ChildProcess::WaitForError(const std::string& text, std::chrono::milliseconds bound) {
    return WaitFor(err_, text, bound);
}

void ChildProcess::Signal(int signal) {
    kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds bound) {
    // A child that reads its input to the end would otherwise not finish.
    CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Both outputs are drained before the child is reaped, so it cannot block on a full pipe. The
    // reaping below shares this deadline.
    while (Pump(10)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
    }
    int status = 0;
    for (;;) {
        // A child can close its outputs before it exits, so this asks without blocking, with a 5
        // ms sleep between tries.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        poll(nullptr, 0, 5);
    }
    pid_ = -1;
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// If Wait gives up, the code is -1 and the destructor kills the child on return, after the texts
// have been copied.
ChildOutcome RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& input) {
    ChildProcess child(args, env);
    child.Write(input);
    const int code = child.Wait();
    return {code, child.out(), child.err()};
}

}  // namespace keytrig::test
