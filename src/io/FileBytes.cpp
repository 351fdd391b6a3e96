/*
 * Reads a whole file into memory in 64 KiB pieces and returns either its bytes or an error text
 * that names the path. The limit is tested before a piece is kept, so the bytes returned never
 * exceed maxBytes, and a file of exactly maxBytes passes. An empty file gives an empty vector, not
 * a failure.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string CannotRead(const std::string& path, const std::string& reason) {
    return "cannot read '" + path + "': " + reason;
}

}  // namespace

Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return Result<std::vector<uint8_t>>::Failure(CannotRead(path, std::strerror(errno)));
    }
    // Read in pieces rather than trusting a size from the file system: pipes and device
    // files have none, and the limit must hold whatever the source.
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        errno = 0;
        const std::size_t want = sizeof chunk;
        const std::size_t got = std::fread(chunk, 1, want, file.get());
        if (bytes.size() + got > maxBytes) {
            return Result<std::vector<uint8_t>>::Failure(CannotRead(
                path, "larger than the limit of " + std::to_string(maxBytes) + " bytes"));
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short count means the end or an error, and only ferror tells them apart. A file of
        // exactly 65,536 bytes takes a second read, which returns 0.
        if (got < want) {
            if (std::ferror(file.get())) {
                return Result<std::vector<uint8_t>>::Failure(
                    CannotRead(path, errno != 0 ? std::strerror(errno) : "read error"));
            }
            return bytes;
        }
    }
}
