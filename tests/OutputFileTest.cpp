/*
 * Checks that OutputFile puts bytes under the final name only through Commit. Two tests let the
 * object go out of scope before they look at the target and count the folder's entries, which
 * would reveal a leftover temporary; the third checks the error of a failed Open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "OutputFile.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("output-file-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are reused, so a folder left by an earlier run is cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = (dir / "out.mid").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Contents() const {
        std::ifstream in(target, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int Entries() const {
        return static_cast<int>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    std::string target;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(target));
        file.stream() << "new bytes";
        EXPECT_FALSE(fs::exists(target)) << "nothing under the name while writing";
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(), "new bytes");
    EXPECT_EQ(Entries(), 1) << "no temporary file left";
}

TEST_F(OutputFileTest, UncommittedOutputLeavesNothingAndKeepsTheOldFile) {
    // The unnamed stream is closed at the end of this statement, so the old bytes are in the file
    // before Open.
    std::ofstream(target) << "old";
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(target));
        file.stream() << "partial";
    }
    EXPECT_EQ(Contents(), "old");
    EXPECT_EQ(Entries(), 1);
}

TEST_F(OutputFileTest, UnwritablePlaceIsReported) {
    OutputFile file;
    // A missing parent folder makes the open fail even for root, which permission bits would not.
    const std::string path = (dir / "missing" / "out.mid").string();
    EXPECT_EQ(file.Open(path).error(), "cannot write '" + path + "': No such file or directory");
    EXPECT_FALSE(file.Commit());
}

}  // namespace
