/*
 * Replaces a file by filling a temporary sibling and renaming it over the target, so the path
 * leads to the old bytes or all the new ones. AtomicFileWrite resolves a symbolic link and checks
 * the existing file, then CreateTemporary opens the sibling and WriteAll fills it. Permissions,
 * fsync and close come before the rename, and FlushFolder after it. The first error skips the
 * remaining steps except close and ends with the temporary unlinked.
 */
#include "AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace {

// Call it straight after the failing call, before another one can overwrite errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Creates a new file next to target, named after it, with the permissions a new file
// gets (umask applies). Returns -1 with errno set on failure.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
    static std::atomic<unsigned> sequence{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / ("." + target.filename().string() + "." + std::to_string(getpid()) +
                              "-" + std::to_string(sequence++) + ".tmp");
        // O_EXCL makes open fail when the name is taken, so no other writer's file is overwritten;
        // only EEXIST moves on to the next sequence number.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

std::error_code WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        // write may take only a part: 4096 of 10000 bytes leaves 5904 for the next round.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// The new name must survive a crash too, not only the content.
void FlushFolder(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures are not reported, since the rename has already taken effect.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

std::error_code AtomicFileWrite(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    fs::path target = path;
    if (fs::is_symlink(path, error)) {
        target = fs::weakly_canonical(path, error);
        if (error) {
            return error;
        }
    }

    struct stat existing;
    bool replacing = false;
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return std::make_error_code(std::errc::is_a_directory);
        }
        // Renaming needs only the folder's permission: honour the file's own.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return LastError();
        }
        replacing = true;
    } else if (errno != ENOENT) {
        return LastError();
    }

    fs::path temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) {
        return LastError();
    }
    error = WriteAll(fd, bytes);
    // Comes after the writing, which can clear set-user-ID bits, and before fsync, so the mode is
    // flushed too.
    if (!error && replacing && fchmod(fd, existing.st_mode & 07777) != 0) {
        error = LastError();
    }
    if (!error && fsync(fd) != 0) {
        error = LastError();
    }
    // Closed even after an error, so the descriptor does not leak; an earlier error is kept.
    if (close(fd) != 0 && !error) {
        error = LastError();
    }
    if (!error && rename(temporary.c_str(), target.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        unlink(temporary.c_str());
        return error;
    }
    FlushFolder(target);
    return {};
}
