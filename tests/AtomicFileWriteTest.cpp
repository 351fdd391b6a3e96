#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "keytrig/io/AtomicFileWrite.h"

namespace keytrig::test {

using namespace io;
using model::Outcome;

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

// A link whose target does not exist yet is written through as `cat > link` would: the
// target is created, relative targets are taken from the folder of the link that holds
// them, and every link of a chain stays a link.
struct DanglingLinkCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target as stored
    std::string written;                                     // the file that gets the bytes
};

void PrintTo(const DanglingLinkCase& c, std::ostream* out) {
    *out << c.name;
}

class DanglingLinkTest : public ::testing::TestWithParam<DanglingLinkCase> {};

TEST_P(DanglingLinkTest, CreatesTheTargetAndKeepsTheLinks) {
    TempFolder folder;
    fs::create_directory(folder / "a");
    fs::create_directory(folder / "b");
    const auto at = [&](const std::string& name) {
        return fs::path(name).is_absolute() ? fs::path(name) : folder / name;
    };
    for (const auto& [link, target] : GetParam().links) {
        // "@" stands for the folder, for absolute targets.
        const std::string stored =
            target[0] == '@' ? (folder.path() / target.substr(1)).string() : target;
        fs::create_symlink(stored, at(link));
    }
    const fs::path first = at(GetParam().links.front().first);
    ASSERT_TRUE(AtomicFileWrite(first, Bytes("through the links")));
    for (const auto& [link, target] : GetParam().links) {
        EXPECT_TRUE(fs::is_symlink(at(link))) << link;
    }
    EXPECT_EQ(ReadWholeFile(at(GetParam().written)), Bytes("through the links"));
    for (const fs::path& sub : {folder.path(), folder / "a", folder / "b"}) {
        for (const auto& entry : fs::directory_iterator(sub)) {
            EXPECT_NE(entry.path().extension(), ".tmp")
                << "no temporary file left: " << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DanglingLinkTest,
    ::testing::Values(
        DanglingLinkCase{"BesideTheLink", {{"link", "out.mid"}}, "out.mid"},
        DanglingLinkCase{"Absolute", {{"link", "@b/out.mid"}}, "b/out.mid"},
        DanglingLinkCase{"RelativeToTheLinksFolder", {{"a/link", "../b/out.mid"}}, "b/out.mid"},
        DanglingLinkCase{"ChainAcrossFolders",
                         {{"link", "a/second"}, {"a/second", "../b/third"}, {"b/third", "out.mid"}},
                         "b/out.mid"},
        DanglingLinkCase{
            "ThroughAFolderLink", {{"a/link", "../viaB/out.mid"}, {"viaB", "b"}}, "b/out.mid"}),
    [](const auto& info) { return info.param.name; });

// Refused at Open, before anything is written. (A read-only file, a read-only folder and
// a full disk are refused through the preset save in PresetFileTest.)
TEST(AtomicFileWriteTest, UnwritablePlacesAreRefusedAtOpen) {
    TempFolder folder;
    fs::create_directory(folder / "folder.mid");
    fs::create_symlink("missing/out.mid", folder / "to-missing-folder");
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    const auto reason = [](std::errc error) { return std::make_error_code(error).message(); };
    const std::pair<fs::path, std::string> cases[] = {
        {folder / "missing" / "out.mid", reason(std::errc::no_such_file_or_directory)},
        {folder / "folder.mid", reason(std::errc::is_a_directory)},
        {folder / "to-missing-folder", "it is a symbolic link to '" +
                                           (folder / "missing/out.mid").string() +
                                           "', whose folder does not exist"},
        {folder / "loop-a", reason(std::errc::too_many_symbolic_link_levels)}};
    for (const auto& [path, error] : cases) {
        AtomicFileWriter file;
        EXPECT_EQ(file.Open(path).error(), error) << path;
        EXPECT_FALSE(file.Commit()) << "nothing to commit after a failed open";
    }
    EXPECT_EQ(folder.List(),
              (std::vector<std::string>{"folder.mid", "loop-a", "loop-b", "to-missing-folder"}));
}

// The spool of a FIFO's or device's bytes lives in $TMPDIR: a problem there is its own,
// not the target's.
TEST(AtomicFileWriteTest, ASpoolFolderProblemNamesTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/nonexistent", 1);
    AtomicFileWriter file;
    const Outcome opened = file.Open("/dev/null");
    saved != nullptr ? setenv("TMPDIR", previous.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(opened.error(),
              "no spool file can be made in $TMPDIR (/nonexistent): No such file or directory");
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
