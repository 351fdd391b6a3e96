#include "keytrig/io/FileBytes.h"

#include <algorithm>

#include "keytrig/io/RegularFile.h"

namespace keytrig::io {

using namespace model;

std::string CannotRead(const std::string& path, const std::string& reason) {
    return "cannot read '" + path + "': " + reason;
}

Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    using R = Result<std::vector<uint8_t>>;
    Result<RegularFile> file = RegularFile::OpenForReading(path);
    if (!file) {
        return R::Failure(CannotRead(path, file.error()));
    }
    const std::string tooLarge = "larger than the limit of " + std::to_string(maxBytes) + " bytes";
    if (file->size() > maxBytes) {
        return R::Failure(CannotRead(path, tooLarge));
    }
    // The size is only a hint (the file may grow while it is read): read in pieces up to
    // one byte past the limit. Reserving the hint spares the copies of a growing vector.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(file->size()) + 1);
    uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
        const Result<std::size_t> got = file->Read({chunk, want});
        if (!got) {
            return R::Failure(CannotRead(path, got.error()));
        }
        if (bytes.size() + *got > maxBytes) {
            return R::Failure(CannotRead(path, tooLarge));
        }
        bytes.insert(bytes.end(), chunk, chunk + *got);
        if (*got < want) {
            return bytes;
        }
    }
}

}  // namespace keytrig::io
