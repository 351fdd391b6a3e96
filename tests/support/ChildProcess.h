#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace keytrig::test {

// A program run as a child process with pipes on its standard input, output and error.
class ChildProcess {
  public:
    // args[0] is the program's path; env holds "NAME=value" entries added to this
    // process's environment.
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Write(const std::string& text);
    void CloseInput();
    // Reads until the output holds `text` or the bound runs out; returns whether it does.
    bool WaitForOutput(const std::string& text,
                       std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool WaitForError(const std::string& text,
                      std::chrono::milliseconds bound = std::chrono::seconds(20));
    void Signal(int signal);
    // Reads everything up to the end of both outputs and returns the exit code, or 128 +
    // the signal that ended the child; -1 when it has not ended within the bound.
    int Wait(std::chrono::milliseconds bound = std::chrono::seconds(60));

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads what is there within the wait; false once both outputs have ended.
    bool Pump(int waitMs);
    bool WaitFor(const std::string& stream, const std::string& text,
                 std::chrono::milliseconds bound);

    pid_t pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

struct ChildOutcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the child to its end with `input` on its standard input.
ChildOutcome RunChild(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& input = "");

}  // namespace keytrig::test
