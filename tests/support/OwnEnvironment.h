#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace keytrig::test {

class ScopedEnvironment;
class TempFolder;

// The folders a test runs with, all in one temporary folder of its own.
struct OwnFolders {
    std::filesystem::path home;     // HOME
    std::filesystem::path config;   // XDG_CONFIG_HOME
    std::filesystem::path runtime;  // XDG_RUNTIME_DIR (only the user may enter it)
    std::filesystem::path temp;     // TMPDIR and TEST_TMPDIR (anyone may write there)
};

// Runs every test with its home, settings, runtime and temporary folders in a temporary
// folder of its own, removed with everything in it once the test has ended; the
// environment is put back as it was. So no test, and no program or server a test starts,
// reads or writes the user's own files, and tests that run side by side never meet: two
// window programs sharing a runtime folder would find each other through the instance
// hand-over. A death test's child keeps the folders of the test it belongs to.
class OwnEnvironment : public ::testing::EmptyTestEventListener {
  public:
    // `atStart` runs at each test's start with its folders in place (the window program's
    // tests point Qt's settings path there).
    explicit OwnEnvironment(std::function<void(const OwnFolders&)> atStart = {});
    ~OwnEnvironment() override;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

  private:
    std::function<void(const OwnFolders&)> atStart_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<ScopedEnvironment> environment_;
};

// Gives every test of this program an OwnEnvironment.
void UseOwnEnvironments(std::function<void(const OwnFolders&)> atStart = {});

}  // namespace keytrig::test
