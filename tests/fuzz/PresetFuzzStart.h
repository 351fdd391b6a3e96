#pragma once

namespace keytrig::test {

// The keys preset_load_fuzz's start preset sets up to play, and its seeds' notes press.
inline constexpr int kFuzzStartKeys[] = {0, 1, 60, 127};

}  // namespace keytrig::test
