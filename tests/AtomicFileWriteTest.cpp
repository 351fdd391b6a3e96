#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "keytrig/io/AtomicFileWrite.h"

namespace keytrig::test {

using namespace io;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(AtomicFileWriteTest, AppearsOnlyWhenCommitted) {
    TempFolder folder;
    const fs::path target = folder / "out.mid";
    {
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(target));
        file.stream() << "new bytes";
        file.stream().flush();
        EXPECT_FALSE(fs::exists(target)) << "nothing under the name while writing";
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadWholeFile(target), Bytes("new bytes"));
    EXPECT_EQ(folder.List(), std::vector<std::string>{"out.mid"}) << "no temporary file left";
}

TEST(AtomicFileWriteTest, UncommittedOutputLeavesNothingAndKeepsTheOldFile) {
    TempFolder folder;
    const fs::path target = folder / "out.mid";
    WriteWholeFile(target, Bytes("old"));
    {
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(target));
        file.stream() << "partial";
    }
    EXPECT_EQ(ReadWholeFile(target), Bytes("old"));
    EXPECT_EQ(folder.List(), std::vector<std::string>{"out.mid"});
}

// Small writes through the buffer, one larger than it that skips it, and a seek back to
// fill in a length: what a MIDI file writer does.
TEST(AtomicFileWriteTest, WritesAndSeeksLandInOrder) {
    TempFolder folder;
    const fs::path target = folder / "out.bin";
    std::vector<uint8_t> large(200'000);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<uint8_t>(i * 7);
    }
    AtomicFileWriter file;
    ASSERT_TRUE(file.Open(target));
    std::ostream& out = file.stream();
    out << "head"
        << "????";
    const std::ostream::pos_type length = out.tellp() - std::streamoff(4);
    out.write(reinterpret_cast<const char*>(large.data()),
              static_cast<std::streamsize>(large.size()));
    out << "tail";
    const std::ostream::pos_type end = out.tellp();
    out.seekp(length);
    out << "LENG";
    out.seekp(end);
    out << "!";
    ASSERT_TRUE(file.Commit());

    std::vector<uint8_t> expected = Bytes("headLENG");
    expected.insert(expected.end(), large.begin(), large.end());
    for (char c : std::string("tail!")) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(ReadWholeFile(target), expected);
}

TEST(AtomicFileWriteTest, ReplacedFileKeepsItsPermissions) {
    TempFolder folder;
    const fs::path target = folder / "kept.preset";
    WriteWholeFile(target, Bytes("old"));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(AtomicFileWrite(target, Bytes("new")));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadWholeFile(target), Bytes("new"));
}

// The link stays a link and the file it points to, in another folder, gets the bytes;
// the temporary file was made beside that file, not beside the link.
TEST(AtomicFileWriteTest, SymbolicLinkIsWrittenThrough) {
    TempFolder links;
    TempFolder files;
    const fs::path real = files / "real.preset";
    WriteWholeFile(real, Bytes("old"));
    fs::create_symlink(real, links / "link.preset");
    ASSERT_TRUE(AtomicFileWrite(links / "link.preset", Bytes("through the link")));
    EXPECT_TRUE(fs::is_symlink(links / "link.preset"));
    EXPECT_EQ(ReadWholeFile(real), Bytes("through the link"));
    EXPECT_EQ(links.List(), std::vector<std::string>{"link.preset"});
    EXPECT_EQ(files.List(), std::vector<std::string>{"real.preset"});
}

// Refused at Open, before anything is written. (A read-only file, a read-only folder and
// a full disk are refused through the preset save in PresetFileTest.)
TEST(AtomicFileWriteTest, UnwritablePlacesAreRefusedAtOpen) {
    TempFolder folder;
    fs::create_directory(folder / "folder.mid");
    struct Case {
        fs::path path;
        std::errc error;
    };
    const Case cases[] = {{folder / "missing" / "out.mid", std::errc::no_such_file_or_directory},
                          {folder / "folder.mid", std::errc::is_a_directory}};
    for (const Case& c : cases) {
        AtomicFileWriter file;
        EXPECT_EQ(file.Open(c.path).error(), std::make_error_code(c.error).message()) << c.path;
        EXPECT_FALSE(file.Commit()) << "nothing to commit after a failed open";
    }
    EXPECT_EQ(folder.List(), std::vector<std::string>{"folder.mid"});
}

// A FIFO is written into, and only at Commit: a discarded write leaves its reader with
// nothing. A FIFO that no program reads is refused at once when a reader is required (the
// window program's save), instead of waiting.
TEST(AtomicFileWriteTest, FifoGetsTheBytesOnlyAtCommit) {
    TempFolder folder;
    const fs::path fifo = folder / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        AtomicFileWriter file;
        EXPECT_EQ(file.Open(fifo, FifoReader::RequireOne).error(),
                  "no program has the FIFO open for reading");
    }
    for (const bool commit : {false, true}) {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(fifo, FifoReader::RequireOne));
        file.stream() << "0123456789";
        file.stream().seekp(2);
        file.stream() << "ab";
        char got[32];
        EXPECT_EQ(read(reader, got, sizeof got), -1) << "nothing before Commit";
        if (commit) {
            EXPECT_TRUE(file.Commit());
            const ssize_t size = read(reader, got, sizeof got);
            EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(size, 0))),
                      "01ab456789");
        } else {
            file.Discard();
        }
        EXPECT_EQ(read(reader, got, sizeof got), 0) << "the writer has closed it";
        close(reader);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.List(), std::vector<std::string>{"out.fifo"});
}

}  // namespace

}  // namespace keytrig::test
