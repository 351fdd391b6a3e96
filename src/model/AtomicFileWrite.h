#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <system_error>

// Replaces the file at a path so that it holds either its old content or all of the new:
// the bytes go to a temporary file in the same folder, which Commit flushes to disk and
// renames over the target. On any failure, and whenever Commit is not reached, the old
// file is untouched and no temporary file is left. An existing file keeps its permissions
// and is refused when it is read-only; a symbolic link is written through, not replaced.
// Once RemoveTemporaryFilesOnStopSignals has run, a stop signal removes the temporary too.
class AtomicFileWriter {
  public:
    AtomicFileWriter();
    ~AtomicFileWriter();  // discards what was not committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Checks the target and creates the temporary file. Returns the error, or an empty code.
    std::error_code Open(const std::filesystem::path& path);
    // Binary and seekable; only after a successful Open.
    std::ostream& stream() { return stream_; }
    // Writes out what is buffered, syncs and renames. Returns the first error of the
    // whole write, or an empty code; on an error nothing is left behind.
    std::error_code Commit();
    void Discard();
    // The first error of a write or seek so far, or an empty code.
    std::error_code error() const;

  private:
    class FdBuffer;

    std::unique_ptr<FdBuffer> buffer_;
    std::ostream stream_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool replacing_ = false;
    mode_t mode_ = 0;
    int registered_ = -1;  // the temporary's slot in the signal clean-up
};

// The whole file in one call, with the same guarantees.
std::error_code AtomicFileWrite(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes);
