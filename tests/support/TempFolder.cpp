/*
 * Gives a test a uniquely named folder that goes away with its object, and reads and writes whole
 * files as bytes. Creating and writing report failure by throwing, while the destructor passes an
 * error code to its permission and removal calls.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace keytrig::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    std::string pattern = (fs::path(::testing::TempDir()) / "keytrig-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700; this widens it to 0755.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner rights are restored first, because a folder without write or execute permission would
    // block the removal of its contents.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::List() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings out errors on buffered bytes; a failed open or write shows
    // here too, as the stream's error state sticks.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace keytrig::test
