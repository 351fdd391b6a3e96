/*
 * Gives each googletest test fresh home, config, runtime and temporary folders, with environment
 * variables pointing at them. A listener creates them at test start, then calls the optional hook
 * with the paths, and drops them at test end.
 */
#include "OwnEnvironment.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace keytrig::test {

namespace fs = std::filesystem;

OwnEnvironment::OwnEnvironment(std::function<void(const OwnFolders&)> atStart)
    : atStart_(std::move(atStart)) {}

OwnEnvironment::~OwnEnvironment() = default;

void OwnEnvironment::OnTestStart(const ::testing::TestInfo& /*test*/) {
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        return;  // a death test's child: the folders of its test are set already
    }
    folder_ = std::make_unique<TempFolder>();
    const OwnFolders folders{*folder_ / "home", *folder_ / "config", *folder_ / "runtime",
                             *folder_ / "tmp"};
    for (const fs::path& path : {folders.home, folders.config, folders.runtime, folders.temp}) {
        fs::create_directory(path);
    }
    // Set explicitly, since create_directory leaves modes subject to the umask; the temporary
    // folder gets the usual mode of /tmp.
    fs::permissions(folders.home, fs::perms::owner_all);
    fs::permissions(folders.runtime, fs::perms::owner_all);
    fs::permissions(folders.temp, fs::perms::all | fs::perms::sticky_bit);
    environment_ = std::make_unique<ScopedEnvironment>();
    environment_->Set("HOME", folders.home.string());
    environment_->Set("XDG_CONFIG_HOME", folders.config.string());
    environment_->Set("XDG_RUNTIME_DIR", folders.runtime.string());
    environment_->Set("TMPDIR", folders.temp.string());
    environment_->Set("TEST_TMPDIR", folders.temp.string());
    if (atStart_) {
        atStart_(folders);
    }
}

void OwnEnvironment::OnTestEnd(const ::testing::TestInfo& /*test*/) {
    // The environment goes first, while the folders its variables name still exist. googletest has
    // destroyed the fixture by now.
    environment_.reset();
    folder_.reset();
}

// Call before the tests run; googletest's listener list takes ownership of the new object.
void UseOwnEnvironments(std::function<void(const OwnFolders&)> atStart) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnEnvironment(std::move(atStart)));
}

}  // namespace keytrig::test
