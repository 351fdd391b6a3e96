#pragma once

namespace keytrig::model {

// The project version from CMake, printed by --version.
extern const char* const kKeytrigVersion;

}  // namespace keytrig::model
