/*
 * Writes a file through a temporary one beside it. Open creates the temporary file, the caller
 * writes to the stream, and Commit renames it over the target; Discard, also called by the
 * destructor, removes it. A non-empty temporaryPath_ marks a file still pending.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::string CannotWrite(const std::string& path, const char* reason) {
    return "cannot write '" + path + "': " + reason;
}

// Permissions a newly created file would get: 0666 less the umask.
mode_t NewFileMode() {
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

Status OutputFile::Open(const std::string& path) {
    Discard();
    std::string pattern = path + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return Status::Failure(CannotWrite(path, std::strerror(errno)));
    }
    // mkstemp creates the file with mode 0600, which the rename would otherwise carry to the
    // target.
    fchmod(fd, NewFileMode());
    close(fd);
    path_ = path;
    temporaryPath_ = name.data();
    stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        // Kept because Discard may change errno.
        const int error = errno;
        Discard();
        return Status::Failure(CannotWrite(path, std::strerror(error)));
    }
    return {};
}

Status OutputFile::Commit() {
    if (temporaryPath_.empty()) {
        return Status::Failure(CannotWrite(path_, "the file is not open"));
    }
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    // Closing can fail as well, so it is checked before the rename.
    stream_.close();
    if (!written || stream_.fail()) {
        Discard();
        return Status::Failure(CannotWrite(path_, "writing failed (is the disk full?)"));
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Status::Failure(CannotWrite(path_, std::strerror(error)));
    }
    temporaryPath_.clear();
    return {};
}

void OutputFile::Discard() {
    if (stream_.is_open()) {
        stream_.close();
    }
    if (!temporaryPath_.empty()) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
