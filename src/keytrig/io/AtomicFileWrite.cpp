#include "keytrig/io/AtomicFileWrite.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <string>
#include <string_view>

#include "keytrig/io/TemporaryFileRegistry.h"
#include "keytrig/platform/Files.h"
#include "keytrig/platform/Signals.h"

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

Outcome OutcomeOf(const std::error_code& error) {
    return error ? Outcome::Failure(MessageOf(error)) : Outcome();
}

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Creates a new file next to target, named after it, with the permissions a new file
// gets (umask applies).
std::error_code CreateTemporary(const fs::path& target, fs::path& temporary, int& fd) {
    // The process, the moment and the attempt make the name; a name taken is tried again.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    const std::string stamp = std::to_string(platform::ProcessId()) + "-" +
                              std::to_string(seconds.count()) + "." +
                              std::to_string((now - seconds).count());
    std::error_code created;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FolderOf(target) / ("." + target.filename().string() + "." + stamp + "-" +
                                        std::to_string(attempt) + ".tmp");
        created = platform::CreateNewFile(temporary, fd);
        if (created != std::errc::file_exists) {
            return created;
        }
    }
    return created;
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

// Copies the spool (a file with no name, which nothing has to remove, not even a stop
// signal) from its start into the FIFO or device. A failure on the spool's side sets
// `ofSpool`.
std::error_code CopySpool(int spool, int target, bool& ofSpool) {
    ofSpool = true;
    std::int64_t at = 0;
    if (const std::error_code error = platform::Seek(spool, 0, platform::SeekFrom::Start, at)) {
        return error;
    }
    char chunk[1 << 16];
    for (;;) {
        std::size_t got = 0;
        if (const std::error_code error = platform::ReadSome(spool, chunk, sizeof chunk, got)) {
            return error;
        }
        if (got == 0) {
            return {};
        }
        if (const std::error_code error = platform::WriteAll(target, chunk, got)) {
            ofSpool = false;
            return error;
        }
    }
}

// A link of a process's open files (/proc/self/fd/1, which /dev/stdout leads to) whose
// target is no path but what the file is ("pipe:[4711]"): the kernel opens the file itself
// through the link, so the chain ends there.
bool IsOpenFileLink(const fs::path& link, std::string_view target) {
    const fs::path folder = link.parent_path();
    return !target.empty() && target.front() != '/' && folder.filename() == "fd" &&
           folder.parent_path().parent_path() == "/proc";
}

// The last name of a chain of symbolic links: each target is taken, when relative, from
// the folder of the link that holds it (not normalised, so that ".." leaves the folder the
// kernel would). A name that is no link, or does not exist, ends the chain, and so does a
// link to an open file that is no named one (a pipe as standard output).
std::error_code FollowLinks(const fs::path& path, fs::path& last) {
    constexpr int kMostLinks = 40;  // the kernel's own limit
    last = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(last, error);
        if (error) {
            return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
        }
        if (status.type() != fs::file_type::symlink) {
            return {};
        }
        const fs::path target = fs::read_symlink(last, error);
        if (error) {
            return error;
        }
        if (IsOpenFileLink(last, target.string())) {
            return {};
        }
        last = target.is_absolute() ? target : FolderOf(last) / target;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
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
        if (fd_ != platform::kNoFile) {
            if (const std::error_code closed = platform::Close(fd_); closed && !error_) {
                error_ = closed;
            }
            fd_ = platform::kNoFile;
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
        const platform::SeekFrom from = dir == std::ios_base::beg   ? platform::SeekFrom::Start
                                        : dir == std::ios_base::cur ? platform::SeekFrom::Current
                                                                    : platform::SeekFrom::End;
        std::int64_t at = 0;
        if (const std::error_code error = platform::Seek(fd_, off, from, at)) {
            Fail(error);
            return pos_type(off_type(-1));
        }
        return pos_type(static_cast<off_type>(at));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

  private:
    void Fail(const std::error_code& error) {
        if (!error_) {
            error_ = error;
        }
    }

    bool WriteAll(const char* data, std::size_t size) {
        if (error_) {
            return false;
        }
        if (const std::error_code error = platform::WriteAll(fd_, data, size)) {
            Fail(error);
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
    std::error_code missing;
    const fs::file_status existing = fs::status(target, missing);
    if (!missing) {
        const fs::file_type type = existing.type();
        if (type == fs::file_type::directory) {
            return OutcomeOf(std::make_error_code(std::errc::is_a_directory));
        }
        if (type == fs::file_type::fifo || type == fs::file_type::character) {
            return OpenDirect(target, fifo);
        }
        if (type != fs::file_type::regular) {
            return OutcomeOf(NotWritableKind());
        }
        // Renaming needs only the folder's permission: honour the file's own.
        if (const std::error_code refused = platform::CheckWritable(target)) {
            return OutcomeOf(refused);
        }
        replacing_ = true;
        permissions_ = existing.permissions();
    } else if (missing != std::errc::no_such_file_or_directory) {
        return OutcomeOf(missing);
    } else if (target != path && !IsFolder(FolderOf(target))) {
        // A new name's missing folder speaks for itself; a link's would not.
        return Outcome::Failure("it is a symbolic link to '" + target.string() +
                                "', whose folder does not exist");
    }

    const platform::StopSignalBlock block;
    int fd = platform::kNoFile;
    if (const std::error_code created = CreateTemporary(target, temporary_, fd)) {
        temporary_.clear();
        return OutcomeOf(created);
    }
    registered_ = RegisterTemporaryFile(temporary_.string().c_str());
    target_ = target;
    buffer_ = std::make_unique<FdBuffer>(fd);
    stream_.rdbuf(buffer_.get());
    stream_.clear();
    return {};
}

Outcome AtomicFileWriter::OpenDirect(const fs::path& path, FifoReader fifo) {
    // The spool first: a FIFO is not kept waiting for a reader only to be refused after.
    const SpoolFolder folder = TemporaryFolder();
    int spool = platform::kNoFile;
    if (const std::error_code error = platform::CreateUnnamedFile(folder.path, spool)) {
        return Outcome::Failure("no spool file can be made in " + folder.named + ": " +
                                error.message());
    }
    // Opened now rather than at Commit, so a device that cannot be written is refused before
    // the work is done.
    if (const std::error_code error =
            platform::OpenForWriting(path, fifo == FifoReader::WaitForOne, directFd_)) {
        platform::Close(spool);
        return OutcomeOf(error == std::errc::no_such_device_or_address ? FifoWithoutReader()
                                                                       : error);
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
        error = std::make_error_code(std::errc::io_error);
    }
    const int fd = buffer_->fd();
    if (directFd_ >= 0) {
        Outcome outcome = OfBuffer(error);
        if (outcome) {
            bool ofSpool = false;
            error = CopySpool(fd, directFd_, ofSpool);
            outcome = ofSpool ? OfBuffer(error) : OutcomeOf(error);
        }
        if (const std::error_code closed = platform::Close(directFd_); closed && outcome) {
            outcome = OutcomeOf(closed);
        }
        directFd_ = platform::kNoFile;
        Discard();
        return outcome;
    }
    if (!error && replacing_) {
        error = platform::SetPermissions(fd, permissions_);
    }
    if (!error) {
        error = platform::SyncToDisk(fd);
    }
    if (const std::error_code closed = buffer_->Close(); !error) {
        error = closed;
    }
    if (error) {
        Discard();
        return OutcomeOf(error);
    }
    {
        const platform::StopSignalBlock block;
        error = platform::ReplaceFile(temporary_, target_);
        if (!error) {
            temporary_.clear();
            UnregisterTemporaryFile(registered_);
            registered_ = -1;
        }
    }
    Discard();
    if (error) {
        return OutcomeOf(error);
    }
    platform::SyncFolder(FolderOf(target_));  // the new name must survive a crash too
    return {};
}

Outcome AtomicFileWriter::WritesSoFar() const {
    return buffer_ ? OfBuffer(buffer_->error()) : Outcome();
}

void AtomicFileWriter::Discard() {
    stream_.rdbuf(nullptr);
    buffer_.reset();
    spoolFolder_.clear();
    if (directFd_ != platform::kNoFile) {
        platform::Close(directFd_);
        directFd_ = platform::kNoFile;
    }
    if (!temporary_.empty()) {
        const platform::StopSignalBlock block;
        std::error_code ignored;
        fs::remove(temporary_, ignored);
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
