#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keytrig/model/Result.h"

namespace keytrig::io {

// Input files are read whole; anything larger than this is refused before it is read.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{64} << 20;

// "cannot read 'path': reason", the words of every input file's failure.
std::string CannotRead(const std::string& path, const std::string& reason);

// The bytes of a regular file, or "cannot read 'path': reason"; a FIFO, device or folder is
// refused at once (see RegularFile).
model::Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path,
                                                  std::size_t maxBytes = kMaxInputFileBytes);

}  // namespace keytrig::io
