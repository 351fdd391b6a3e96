#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

#include "TempFolder.h"
#include "keytrig/model/KeytrigVersion.h"

namespace keytrig::test {

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct ProgramRun {
    bool ended = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The program itself, on the platform given (empty: none, and no display to reach either),
// with settings of its own and no hand-over or JACK server to meet.
ProgramRun RunProgram(const QStringList& arguments, const QString& platform,
                      const TempFolder& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    if (!platform.isEmpty()) {
        environment.insert("QT_QPA_PLATFORM", platform);
    }
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path().string()));
    environment.insert("KEYTRIG_INSTANCE_SOCKET", "");
    environment.insert("JACK_DEFAULT_SERVER", "keytrig-test-no-such-server");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(KEYTRIG_PROGRAM, arguments);
    ProgramRun run;
    run.ended = process.waitForFinished(20'000);
    if (!run.ended) {
        process.kill();  // waits on a box nobody can answer
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Each start-up that ends says why on standard error (the help and the version on standard
// output) and ends with its exit code, never waiting on a box nobody can see and never
// aborting for want of a display.
TEST(StartWithoutScreenTest, EveryEarlyEndSaysWhyAndEndsWithItsExitCode) {
    const TempFolder home;
    const std::string version = std::string("keytrig ") + model::kKeytrigVersion + "\n";
    const std::string noDisplay = "keytrig: no display to show the window on";
    const std::string noDevice = "keytrig: --in: no input device's name contains \"nosuch\"";
    const std::string gone = (home / "gone.preset").string();
    const struct {
        const char* platform;  // "": none and no display
        QStringList arguments;
        int exitCode;
        std::string out;  // the start of standard output
        std::string err;  // a part of standard error
    } cases[] = {
        {"", {"--version"}, 0, version, {}},
        {"", {"--help"}, 0, "Usage: keytrig", {}},
        {"", {"--frobnicate"}, 1, {}, "unknown option \"--frobnicate\""},
        {"", {"--in-channel", "17"}, 1, {}, "Usage: keytrig"},
        {"", {"-platform", "xcb", "--version"}, 0, version, {}},
        {"", {"--in", "nosuch", "--no-devices"}, 2, {}, noDevice},
        {"", {QString::fromStdString(gone)}, 1, {}, gone},
        {"", {}, 1, {}, noDisplay},
        {"offscreen", {"--in", "nosuch"}, 2, {}, noDevice},
        {"offscreen", {QString::fromStdString(gone)}, 1, {}, gone},
        {"minimal", {"--out", "nosuch"}, 2, {}, "--out: no output device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(c.arguments, c.platform, home);
        ASSERT_TRUE(run.ended) << "still running after 20 s";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_THAT(run.out, StartsWith(c.out));
        EXPECT_THAT(run.err, HasSubstr(c.err));
        if (c.err != noDisplay) {
            EXPECT_THAT(run.err, Not(HasSubstr(noDisplay))) << "the first failure is the one said";
        }
    }
}

}  // namespace

}  // namespace keytrig::test
