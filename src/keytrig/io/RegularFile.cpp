/*
 * Opens a path, inspects the opened descriptor rather than the path, and hands it to a RegularFile
 * only if it is a regular file. That object then owns the descriptor: Read draws on it and the
 * destructor closes it.
 */
#include "keytrig/io/RegularFile.h"

#include <string>
#include <system_error>
#include <utility>

#include "keytrig/platform/Files.h"

namespace keytrig::io {

using namespace model;

Result<RegularFile> RegularFile::OpenForReading(const std::filesystem::path& path) {
    int fd = platform::kNoFile;
    if (const std::error_code opened = platform::OpenForReading(path, fd)) {
        return Result<RegularFile>::Failure(opened.message());
    }
    platform::OpenFileInfo info;
    std::string refused;
    if (const std::error_code read = platform::InfoOf(fd, info)) {
        refused = read.message();
    } else if (info.kind == platform::FileKind::Folder) {
        refused = std::make_error_code(std::errc::is_a_directory).message();
    } else if (info.kind != platform::FileKind::Regular) {
        refused = "not a regular file";
    }
    if (!refused.empty()) {
        // No RegularFile owns the descriptor yet, so a refusal has to close it here.
        platform::Close(fd);
        return Result<RegularFile>::Failure(refused);
    }
    return RegularFile(fd, info.size);
}

// Leaves kNoFile in the source, so only the new object closes the descriptor.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, platform::kNoFile)), size_(other.size_) {}

RegularFile::~RegularFile() {
    if (fd_ != platform::kNoFile) {
        platform::Close(fd_);
    }
}

Result<std::size_t> RegularFile::Read(std::span<std::uint8_t> into) {
    std::size_t size = 0;
    while (size < into.size()) {
        std::size_t got = 0;
        if (const std::error_code failed =
                platform::ReadSome(fd_, into.data() + size, into.size() - size, got)) {
            return Result<std::size_t>::Failure(failed.message());
        }
        // Zero bytes without an error means end of file; a merely short read goes round again.
        if (got == 0) {
            break;
        }
        size += got;
    }
    return size;
}

}  // namespace keytrig::io
