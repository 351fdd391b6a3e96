#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace keytrig::test {

// Starts a server program for a test: args[0] is its path; `env` holds "NAME=value"
// entries that replace or add to this process's environment in the child. Its standard
// output and error go to `logPath` (or nowhere when it is empty), and it is sent SIGTERM
// when this process ends, also by _Exit. Returns its pid, or -1.
pid_t StartServerProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& logPath = {});

// Whether it has ended (and is reaped).
bool ServerProcessExited(pid_t pid);

// Ends it as a user's SIGTERM would, killing it when it has not ended within 5 s.
void StopServerProcess(pid_t pid);

}  // namespace keytrig::test
