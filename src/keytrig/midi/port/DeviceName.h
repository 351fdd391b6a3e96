#pragma once

#include <string>

namespace keytrig::midi {

inline constexpr int kMaxDeviceNameLength = 255;  // characters

// A device name as the menus show it: invalid UTF-8 replaced by U+FFFD, control
// characters removed, at most kMaxDeviceNameLength characters. nullptr gives "".
std::string DisplayDeviceName(const char* name);

}  // namespace keytrig::midi
