#pragma once

#include <fstream>
#include <string>

#include "Result.h"

// A file that appears under its name only when complete: the bytes go to a new temporary
// file beside it, which Commit renames over the target. Without a successful Commit the
// temporary file is removed, so no partial output is ever left behind.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status Open(const std::string& path);
    // Seekable, open in binary mode.
    std::ostream& stream() { return stream_; }
    Status Commit();
    void Discard();

  private:
    std::string path_;
    std::string temporaryPath_;
    std::ofstream stream_;
};
