#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace keytrig::bench {

// The one option of the timing benchmarks, `--seconds N` (at least 1); nothing when the
// command line holds anything else, after the usage has gone to standard error.
inline std::optional<int> ParseSecondsOption(int argc, char** argv, int fallback) {
    int seconds = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
            return std::nullopt;
        }
    }
    return seconds;
}

}  // namespace keytrig::bench
