#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace keytrig::test {

// Permissions stop nothing for root, and CI runs as root. RunUnprivileged runs body in a
// forked child that first drops to the user nobody when the process is root, and directly
// otherwise. body returns an exit status (0..199) and may fill text; both come back.
struct UnprivilegedOutcome {
    int status;
    std::string text;
};
UnprivilegedOutcome RunUnprivileged(const std::function<int(std::string& text)>& body);

// Makes path belong to the user RunUnprivileged runs as (nothing to do when not root).
void GiveToUnprivileged(const std::filesystem::path& path);

}  // namespace keytrig::test
