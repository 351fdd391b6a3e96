/*
 * Wraps the POSIX file calls so that callers get a std::error_code instead of errno. The functions
 * that open a file pass the raw result through Opened, which stores it in the caller's fd even on
 * failure, so a failed open leaves -1, the value of kNoFile. A descriptor handed out belongs to
 * the caller until it goes to Close. Reading and writing repeat a call that a signal interrupted.
 */
#include "keytrig/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "keytrig/platform/Signals.h"

namespace keytrig::platform {

namespace {

// Reads errno, so it must run before any other call that may change it.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The result of a call that gives -1 and errno on failure.
std::error_code Checked(int result) {
    return result < 0 ? LastError() : std::error_code();
}

std::error_code Opened(int opened, int& fd) {
    fd = opened;
    return Checked(opened);
}

}  // namespace

std::error_code OpenForReading(const std::filesystem::path& path, int& fd) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    return Opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), fd);
}

std::error_code OpenForWriting(const std::filesystem::path& path, bool waitForReader, int& fd) {
    // O_NONBLOCK makes the open of a FIFO without a reader fail at once (ENXIO).
    const int wait = waitForReader ? 0 : O_NONBLOCK;
    if (const std::error_code error =
            Opened(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | wait), fd)) {
        return error;
    }
    // The writes may wait for the reader; only the open must not.
    if (wait != 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // Taken before close, which may overwrite errno with its own result.
        const std::error_code error = LastError();
        close(fd);
        fd = kNoFile;
        return error;
    }
    return {};
}

std::error_code CreateNewFile(const std::filesystem::path& path, int& fd) {
    return Opened(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), fd);
}

std::error_code CreateUnnamedFile(const std::filesystem::path& folder, int& fd) {
    const std::error_code unnamed =
        Opened(open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600), fd);
    // EOPNOTSUPP comes from a file system without unnamed files, EISDIR from a kernel that does
    // not know the flag. Any other error, such as a missing folder, would hit the named file too
    // and is returned as it is.
    if (!unnamed || (unnamed.value() != EOPNOTSUPP && unnamed.value() != EISDIR)) {
        return unnamed;
    }
    // A file system without O_TMPFILE: a name for a moment, which no stop signal may leave.
    std::string name = folder.string() + "/.keytrig-spool-XXXXXX";
    // Lives until the function returns, so it covers both the creation and the unlink. The mask is
    // restored only after the name is gone.
    const StopSignalBlock block;
    if (const std::error_code error = Opened(mkostemp(name.data(), O_CLOEXEC), fd)) {
        return error;
    }
    // The open descriptor keeps the file's contents alive; the space is freed when it is closed.
    unlink(name.c_str());
    return {};
}

std::error_code InfoOf(int fd, OpenFileInfo& info) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return LastError();
    }
    info.kind = S_ISREG(status.st_mode)    ? FileKind::Regular
                : S_ISDIR(status.st_mode)  ? FileKind::Folder
                : S_ISFIFO(status.st_mode) ? FileKind::Fifo
                : S_ISCHR(status.st_mode)  ? FileKind::CharacterDevice
                                           : FileKind::Other;
    info.size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

// A short read counts as success. After a failure `got` is 0 as at the end of the file, so the
// error has to be checked first.
std::error_code ReadSome(int fd, void* into, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t read = ::read(fd, into, size);
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return {};
        }
        if (errno != EINTR) {
            got = 0;
            return LastError();
        }
    }
}

std::error_code WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        // A write may take only part: of 10 bytes with 4 written, the next round starts at byte 4
        // with 6 left. After an error, an unknown part of the data may already be in the file.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code Seek(int fd, std::int64_t offset, SeekFrom from, std::int64_t& at) {
    const int whence = from == SeekFrom::Start     ? SEEK_SET
                       : from == SeekFrom::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t moved = lseek(fd, static_cast<off_t>(offset), whence);
    if (moved < 0) {
        // `at` keeps its old value on failure.
        return LastError();
    }
    at = static_cast<std::int64_t>(moved);
    return {};
}

std::error_code SetPermissions(int fd, std::filesystem::perms permissions) {
    // The mask keeps only the permission bits that fchmod takes. Unlike at creation, the umask
    // does not apply here.
    return Checked(fchmod(fd, static_cast<mode_t>(permissions & std::filesystem::perms::mask)));
}

std::error_code SyncToDisk(int fd) {
    return Checked(fsync(fd));
}

// Not repeated after EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
std::error_code Close(int fd) {
    return Checked(close(fd));
}

std::error_code CheckWritable(const std::filesystem::path& path) {
    // AT_EACCESS checks with the effective ids; without it the real ids would count.
    return Checked(faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
}

std::error_code ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Works only within one file system, so `from` has to be made on the same one as `to`.
    return Checked(rename(from.c_str(), to.c_str()));
}

void RemoveFile(const char* path) noexcept {
    unlink(path);
}

void SyncFolder(const std::filesystem::path& folder) noexcept {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::int64_t ProcessId() {
    return static_cast<std::int64_t>(getpid());
}

}  // namespace keytrig::platform
