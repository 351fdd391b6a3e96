#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

// Input files are read whole; anything larger than this is refused before it is read.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{64} << 20;

// The file's bytes, or "cannot read 'path': reason".
Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path,
                                           std::size_t maxBytes = kMaxInputFileBytes);
