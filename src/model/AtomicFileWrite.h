#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

// Replaces the file at path with bytes so that it holds either its old content or all of
// the new: a temporary file in the same folder is written, flushed to disk and then
// renamed over path. On failure the old file is untouched and no temporary file is left.
// An existing file keeps its permissions and is refused when it is read-only; a symbolic
// link is written through, not replaced. Returns the error, or an empty code.
std::error_code AtomicFileWrite(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes);
