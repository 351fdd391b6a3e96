#pragma once

#include <span>

namespace keytrig::resources {

// One entry of the accelerator table (resource 128): a key with or without Ctrl.
struct Accelerator {
    char key;  // an upper-case letter, or ' ' for the space bar
    bool control;
    int commandId;
    bool shift = false;
};

std::span<const Accelerator> MainFrameAccelerators();

}  // namespace keytrig::resources
