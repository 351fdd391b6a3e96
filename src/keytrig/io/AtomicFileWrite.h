#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <system_error>

#include "keytrig/model/Result.h"

namespace keytrig::io {

// What Open does with a FIFO that no program reads yet: wait for one (a command line, as
// cp does), or refuse it (a window program that must not freeze).
enum class FifoReader { WaitForOne, RequireOne };

// Replaces the file at a path so that it holds either its old content or all of the new:
// the bytes go to a temporary file in the same folder, which Commit flushes to disk and
// renames over the target. On any failure, and whenever Commit is not reached, the old
// file is untouched and no temporary file is left. An existing file keeps its permissions
// and is refused when it is read-only. A symbolic link (or a chain of them) is written
// through, not replaced: a target that does not exist yet is created, as `cat > link`
// does, and refused when its folder is missing.
// Once RemoveTemporaryFilesOnStopSignals has run, a stop signal removes the temporary too.
//
// An existing FIFO or character device (a terminal, /dev/null, /dev/stdout) is never
// replaced: it is opened at Open (a FIFO waits there for a reader, as with cp, unless
// FifoReader::RequireOne refuses it at once) and Commit writes the bytes into it, from an
// unnamed spool file in $TMPDIR (or /tmp) that keeps the stream seekable. Nothing reaches
// it before Commit. A folder, block device or socket is refused.
class AtomicFileWriter {
  public:
    AtomicFileWriter();
    ~AtomicFileWriter();  // discards what was not committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Checks the target and creates the temporary file. A failure gives the reason alone,
    // for example "Permission denied", for the caller to put after the target's name; a
    // problem of a link's target or of the spool folder says which.
    model::Outcome Open(const std::filesystem::path& path,
                        FifoReader fifo = FifoReader::WaitForOne);
    // Binary and seekable; only after a successful Open.
    std::ostream& stream() { return stream_; }
    // Writes out what is buffered, syncs and renames. A failure gives the first error of
    // the whole write; on a failure nothing is left behind.
    model::Outcome Commit();
    void Discard();
    // The writes and seeks so far: a failure gives the first error.
    model::Outcome WritesSoFar() const;

  private:
    class FdBuffer;

    model::Outcome OpenDirect(const std::filesystem::path& path, FifoReader fifo);
    // A failure of the buffer's file, worded for the spool when that is what it writes.
    model::Outcome OfBuffer(const std::error_code& error) const;

    std::unique_ptr<FdBuffer> buffer_;
    std::ostream stream_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool replacing_ = false;
    std::filesystem::perms permissions_ = std::filesystem::perms::none;
    int registered_ = -1;      // the temporary's slot in the signal clean-up
    int directFd_ = -1;        // the FIFO or device written into at Commit
    std::string spoolFolder_;  // where the spool lives, as messages name it; empty otherwise
};

// The whole file in one call, with the same guarantees.
model::Outcome AtomicFileWrite(const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes,
                               FifoReader fifo = FifoReader::WaitForOne);

}  // namespace keytrig::io
