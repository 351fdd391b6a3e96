#pragma once

#include <optional>

namespace keytrig::app {

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Whether Caps Lock, Num Lock and Scroll Lock are on, where the platform can tell: X11
// through XKB when Qt runs on xcb, and Windows. Elsewhere (offscreen, Wayland) nothing.
std::optional<LockKeys> ReadLockKeys();

}  // namespace keytrig::app
