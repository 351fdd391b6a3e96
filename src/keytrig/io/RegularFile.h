#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "keytrig/model/Result.h"

namespace keytrig::io {

// An input file, opened only when it is a regular file. The open does not wait for the
// writer of a FIFO, and a FIFO, device or folder is refused before a byte is read, so no
// input can hang a reader or stream without end.
class RegularFile {
  public:
    // The file, or the reason ("No such file or directory", "Is a directory", "not a
    // regular file", ...).
    static model::Result<RegularFile> OpenForReading(const std::filesystem::path& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();

    // The size when opened; the file may have changed since, so only a hint.
    std::uint64_t size() const { return size_; }
    // Fills `into`, or less at the end of the file; the count, or the reason of a failure.
    model::Result<std::size_t> Read(std::span<std::uint8_t> into);

  private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

}  // namespace keytrig::io
