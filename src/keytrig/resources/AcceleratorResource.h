#pragma once

#include <span>
#include <string_view>

namespace keytrig::resources {

// One entry of the accelerator table (resource 128): its keys as the menus write them
// ("Ctrl+Shift+S", "F12"), and the command they carry out.
struct Accelerator {
    std::string_view keys;
    int commandId;
};

std::span<const Accelerator> MainFrameAccelerators();

// The keys of a command's accelerator, or empty for a command without one.
std::string_view AcceleratorKeys(int commandId);

}  // namespace keytrig::resources
