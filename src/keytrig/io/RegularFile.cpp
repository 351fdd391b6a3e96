#include "keytrig/io/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace keytrig::io {

using namespace model;

namespace {
std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}
}  // namespace

Result<RegularFile> RegularFile::OpenForReading(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return Result<RegularFile>::Failure(ErrnoText(errno));
    }
    struct stat status;
    std::string refused;
    if (fstat(fd, &status) != 0) {
        refused = ErrnoText(errno);
    } else if (S_ISDIR(status.st_mode)) {
        refused = ErrnoText(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        refused = "not a regular file";
    }
    if (!refused.empty()) {
        close(fd);
        return Result<RegularFile>::Failure(refused);
    }
    return RegularFile(fd, static_cast<std::uint64_t>(status.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Result<std::size_t> RegularFile::Read(std::span<std::uint8_t> into) {
    std::size_t size = 0;
    while (size < into.size()) {
        const ssize_t got = read(fd_, into.data() + size, into.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Result<std::size_t>::Failure(ErrnoText(errno));
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    return size;
}

}  // namespace keytrig::io
