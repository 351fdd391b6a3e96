#include "keytrig/io/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <string>

#include "keytrig/io/TemporaryFileRegistry.h"

namespace keytrig::io {

using namespace model;

namespace fs = std::filesystem;

namespace {

std::error_code ErrorOf(int error) {
    return {error, std::generic_category()};
}

// Two refusals of the writer's own, carried as codes no errno takes: renaming over a block
// device or a socket would put a regular file in its place, and neither can be written
// into as a stream; a FIFO that nobody reads would make the writer wait.
constexpr int kNotWritableKind = -1;
constexpr int kFifoWithoutReader = -2;

std::error_code NotWritableKind() {
    return ErrorOf(kNotWritableKind);
}

std::error_code FifoWithoutReader() {
    return ErrorOf(kFifoWithoutReader);
}

std::string MessageOf(const std::error_code& error) {
    switch (error.value()) {
        case kNotWritableKind:
            return "not a regular file, FIFO or character device";
        case kFifoWithoutReader:
            return "no program has the FIFO open for reading";
        default:
            return error.message();
    }
}

std::error_code LastError() {
    return ErrorOf(errno);
}

Outcome OutcomeOf(const std::error_code& error) {
    return error ? Outcome::Failure(MessageOf(error)) : Outcome();
}

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Creates a new file next to target, named after it, with the permissions a new file
// gets (umask applies). Returns -1 with errno set on failure.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
    // The process, the moment and the attempt make the name; a name taken is tried again.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string stamp = std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "." +
                              std::to_string(now.tv_nsec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FolderOf(target) / ("." + target.filename().string() + "." + stamp + "-" +
                                        std::to_string(attempt) + ".tmp");
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The folder of the spool files, and how messages name it.
struct SpoolFolder {
    std::string path;
    std::string named;  // "$TMPDIR (/var/tmp)", or "/tmp" when TMPDIR is not set
};

SpoolFolder TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') {
        return {"/tmp", "/tmp"};
    }
    return {folder, std::string("$TMPDIR (") + folder + ")"};
}

// A file with no name in the temporary folder: the spool of a FIFO's or device's bytes,
// which nothing has to remove, not even a stop signal.
int CreateAnonymousSpool(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return fd;
    }
    std::string name = folder + "/.keytrig-spool-XXXXXX";
    const StopSignalBlock block;
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        unlink(name.c_str());
    }
    return named;
}

bool WriteWhole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the spool from its start into the FIFO or device. A failure on the spool's side
// sets `ofSpool`.
std::error_code CopySpool(int spool, int target, bool& ofSpool) {
    ofSpool = true;
    if (lseek(spool, 0, SEEK_SET) != 0) {
        return LastError();
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(spool, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (got == 0) {
            return {};
        }
        if (!WriteWhole(target, chunk, static_cast<std::size_t>(got))) {
            ofSpool = false;
            return LastError();
        }
    }
}

// The last name of a chain of symbolic links: each target is taken, when relative, from
// the folder of the link that holds it (not normalised, so that ".." leaves the folder the
// kernel would). A name that is no link, or does not exist, ends the chain.
std::error_code FollowLinks(const fs::path& path, fs::path& last) {
    constexpr int kMostLinks = 40;  // the kernel's own limit
    last = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat info;
        if (lstat(last.c_str(), &info) != 0) {
            return errno == ENOENT ? std::error_code() : LastError();
        }
        if (!S_ISLNK(info.st_mode)) {
            return {};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t size = readlink(last.c_str(), target.data(), target.size());
        if (size < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(size) == target.size()) {
            return ErrorOf(ENAMETOOLONG);
        }
        target.resize(static_cast<std::size_t>(size));
        last = fs::path(target).is_absolute() ? fs::path(target) : FolderOf(last) / target;
    }
    return ErrorOf(ELOOP);
}

bool IsFolder(const fs::path& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The new name must survive a crash too, not only the content.
void FlushFolder(const fs::path& target) {
    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

// A stream buffer on a file descriptor that keeps the first error of any write or seek.
class AtomicFileWriter::FdBuffer final : public std::streambuf {
  public:
    static constexpr std::size_t kBytes = std::size_t{1} << 16;

    explicit FdBuffer(int fd) : fd_(fd), bytes_(std::make_unique<char[]>(kBytes)) {
        setp(bytes_.get(), bytes_.get() + kBytes);
    }
    ~FdBuffer() override { Close(); }

    int fd() const { return fd_; }
    std::error_code error() const { return error_; }

    std::error_code Close() {
        if (fd_ >= 0) {
            if (close(fd_) != 0 && !error_) {
                error_ = LastError();
            }
            fd_ = -1;
        }
        return error_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto count = static_cast<std::size_t>(n);
        if (count <= static_cast<std::size_t>(epptr() - pptr())) {
            std::memcpy(pptr(), s, count);
            pbump(static_cast<int>(count));
            return n;
        }
        // Too big for what is left: large writes skip the buffer.
        if (!Drain() || !WriteAll(s, count)) {
            return 0;
        }
        return n;
    }

    int sync() override { return Drain() ? 0 : -1; }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (!Drain()) {
            return pos_type(off_type(-1));
        }
        const int whence = dir == std::ios_base::beg   ? SEEK_SET
                           : dir == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END;
        const off_t at = lseek(fd_, static_cast<off_t>(off), whence);
        if (at < 0) {
            Fail(errno);
            return pos_type(off_type(-1));
        }
        return pos_type(static_cast<off_type>(at));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

  private:
    void Fail(int error) {
        if (!error_) {
            error_ = ErrorOf(error);
        }
    }

    bool WriteAll(const char* data, std::size_t size) {
        if (error_) {
            return false;
        }
        if (!WriteWhole(fd_, data, size)) {
            Fail(errno);
            return false;
        }
        return true;
    }

    bool Drain() {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        setp(bytes_.get(), bytes_.get() + kBytes);
        return WriteAll(bytes_.get(), size);
    }

    int fd_;
    std::unique_ptr<char[]> bytes_;
    std::error_code error_;
};

AtomicFileWriter::AtomicFileWriter() : stream_(nullptr) {}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

Outcome AtomicFileWriter::Open(const fs::path& path, FifoReader fifo) {
    Discard();
    replacing_ = false;
    fs::path target;
    if (const std::error_code followed = FollowLinks(path, target)) {
        return OutcomeOf(followed);
    }
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return OutcomeOf(std::make_error_code(std::errc::is_a_directory));
        }
        if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode)) {
            return OpenDirect(target, fifo);
        }
        if (!S_ISREG(existing.st_mode)) {
            return OutcomeOf(NotWritableKind());
        }
        // Renaming needs only the folder's permission: honour the file's own.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return OutcomeOf(LastError());
        }
        replacing_ = true;
        mode_ = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return OutcomeOf(LastError());
    } else if (target != path && !IsFolder(FolderOf(target))) {
        // A new name's missing folder speaks for itself; a link's would not.
        return Outcome::Failure("it is a symbolic link to '" + target.string() +
                                "', whose folder does not exist");
    }

    const StopSignalBlock block;
    const int fd = CreateTemporary(target, temporary_);
    if (fd < 0) {
        const std::error_code created = LastError();
        temporary_.clear();
        return OutcomeOf(created);
    }
    registered_ = RegisterTemporaryFile(temporary_.c_str());
    target_ = target;
    buffer_ = std::make_unique<FdBuffer>(fd);
    stream_.rdbuf(buffer_.get());
    stream_.clear();
    return {};
}

Outcome AtomicFileWriter::OpenDirect(const fs::path& path, FifoReader fifo) {
    // The spool first: a FIFO is not kept waiting for a reader only to be refused after.
    const SpoolFolder folder = TemporaryFolder();
    const int spool = CreateAnonymousSpool(folder.path);
    if (spool < 0) {
        return Outcome::Failure("no spool file can be made in " + folder.named + ": " +
                                LastError().message());
    }
    // Opened now rather than at Commit, so a device that cannot be written is refused before
    // the work is done. O_NONBLOCK makes the open of a FIFO without a reader fail at once.
    const int wait = fifo == FifoReader::WaitForOne ? 0 : O_NONBLOCK;
    directFd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | wait);
    // The writes may wait for the reader; only the open must not.
    if (directFd_ < 0 ||
        (wait != 0 && fcntl(directFd_, F_SETFL, fcntl(directFd_, F_GETFL) & ~O_NONBLOCK) != 0)) {
        const std::error_code error =
            directFd_ < 0 && errno == ENXIO ? FifoWithoutReader() : LastError();
        if (directFd_ >= 0) {
            close(directFd_);
            directFd_ = -1;
        }
        close(spool);
        return OutcomeOf(error);
    }
    target_ = path;
    spoolFolder_ = folder.named;
    buffer_ = std::make_unique<FdBuffer>(spool);
    stream_.rdbuf(buffer_.get());
    stream_.clear();
    return {};
}

Outcome AtomicFileWriter::OfBuffer(const std::error_code& error) const {
    if (error && !spoolFolder_.empty()) {
        return Outcome::Failure("the spool file in " + spoolFolder_ +
                                " failed: " + error.message());
    }
    return OutcomeOf(error);
}

Outcome AtomicFileWriter::Commit() {
    if (!buffer_) {
        return OutcomeOf(std::make_error_code(std::errc::bad_file_descriptor));
    }
    stream_.flush();
    std::error_code error = buffer_->error();
    if (!error && !stream_) {
        error = ErrorOf(EIO);
    }
    const int fd = buffer_->fd();
    if (directFd_ >= 0) {
        Outcome outcome = OfBuffer(error);
        if (outcome) {
            bool ofSpool = false;
            error = CopySpool(fd, directFd_, ofSpool);
            outcome = ofSpool ? OfBuffer(error) : OutcomeOf(error);
        }
        if (close(directFd_) != 0 && outcome) {
            outcome = OutcomeOf(LastError());
        }
        directFd_ = -1;
        Discard();
        return outcome;
    }
    if (!error && replacing_ && fchmod(fd, mode_) != 0) {
        error = LastError();
    }
    if (!error && fsync(fd) != 0) {
        error = LastError();
    }
    if (const std::error_code closed = buffer_->Close(); !error) {
        error = closed;
    }
    if (error) {
        Discard();
        return OutcomeOf(error);
    }
    {
        const StopSignalBlock block;
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = LastError();
        } else {
            temporary_.clear();
            UnregisterTemporaryFile(registered_);
            registered_ = -1;
        }
    }
    Discard();
    if (error) {
        return OutcomeOf(error);
    }
    FlushFolder(target_);
    return {};
}

Outcome AtomicFileWriter::WritesSoFar() const {
    return buffer_ ? OfBuffer(buffer_->error()) : Outcome();
}

void AtomicFileWriter::Discard() {
    stream_.rdbuf(nullptr);
    buffer_.reset();
    spoolFolder_.clear();
    if (directFd_ >= 0) {
        close(directFd_);
        directFd_ = -1;
    }
    if (!temporary_.empty()) {
        const StopSignalBlock block;
        unlink(temporary_.c_str());
        temporary_.clear();
        UnregisterTemporaryFile(registered_);
        registered_ = -1;
    }
}

Outcome AtomicFileWrite(const fs::path& path, std::span<const std::uint8_t> bytes,
                        FifoReader fifo) {
    AtomicFileWriter file;
    if (Outcome opened = file.Open(path, fifo); !opened) {
        return opened;
    }
    file.stream().write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
    return file.Commit();
}

}  // namespace keytrig::io
