#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace keytrig::platform {

// The system's calls on files that the file formats make, on the descriptors of open
// files. A failure gives the system's error (generic category), and a call that opens a
// file leaves kNoFile then; an interrupted call is made again.

inline constexpr int kNoFile = -1;

enum class FileKind { Regular, Folder, Fifo, CharacterDevice, Other };

struct OpenFileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
};

// For reading, never as the controlling terminal; the open of a FIFO does not wait for a
// writer.
std::error_code OpenForReading(const std::filesystem::path& path, int& fd);
// An existing file (a FIFO or a device) for writing. Without `waitForReader`, a FIFO that
// no program reads is refused at once (no_such_device_or_address); the writes may wait.
std::error_code OpenForWriting(const std::filesystem::path& path, bool waitForReader, int& fd);
// A file that does not exist yet, for writing, with the permissions a new file gets (the
// umask applies): file_exists when the name is taken.
std::error_code CreateNewFile(const std::filesystem::path& path, int& fd);
// A file with no name in `folder`, for reading and writing, which nothing has to remove.
std::error_code CreateUnnamedFile(const std::filesystem::path& folder, int& fd);
std::error_code InfoOf(int fd, OpenFileInfo& info);

// What one read gives, at most `size` bytes: `got` is 0 at the end of the file.
std::error_code ReadSome(int fd, void* into, std::size_t size, std::size_t& got);
std::error_code WriteAll(int fd, const void* data, std::size_t size);
enum class SeekFrom { Start, Current, End };
// Moves to `offset` from `from`; `at` is the new position from the start.
std::error_code Seek(int fd, std::int64_t offset, SeekFrom from, std::int64_t& at);
std::error_code SetPermissions(int fd, std::filesystem::perms permissions);
std::error_code SyncToDisk(int fd);
std::error_code Close(int fd);

// Whether this process may write the file, by its effective ids (renaming over a file
// needs only the folder's permission).
std::error_code CheckWritable(const std::filesystem::path& path);
// Renames `from` over `to` in one step: `to` names the old file or the new, never neither.
std::error_code ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the name; safe in a signal handler.
void RemoveFile(const char* path) noexcept;
// Makes the names in `folder` last through a crash, as far as the system lets it.
void SyncFolder(const std::filesystem::path& folder) noexcept;

// For names that no other running process makes.
std::int64_t ProcessId();

}  // namespace keytrig::platform
