/*
 * Tests how a later start of the program passes its file name to the instance already running,
 * over a local socket in the test's own folder. The exchange is one absolute path ended by a
 * newline, answered by "1\n" when it is taken and "0\n" when it is refused; opening the file comes
 * afterwards, so tests wait for the caption or an error box. The server lives on the test's thread
 * and answers only while that thread serves events. Clients therefore run on a second thread
 * through RunClient, or as a separate process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "TempFolder.h"
#include "keytrig/app/InstanceHandOver.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/RecentFileList.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace app;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// endStep counts from 0. Seeing the same number in Live() later shows that this file was read,
// provided it differs from the default.
void WritePresetWithEndStep(const fs::path& path, int32_t endStep) {
    const std::unique_ptr<PresetImage> image = DefaultPreset();
    image->endStep = endStep;
    std::vector<std::uint8_t> bytes(kPresetBytes);
    EncodePreset(*image, PresetBytes(bytes.data(), kPresetBytes));
    WriteWholeFile(path, bytes);
}

// Runs `client` on a thread of its own, as a later start would, while this thread goes on
// serving events.
void RunClient(const std::function<void()>& client) {
    std::atomic<bool> done = false;
    // A blocking client on the test's own thread would wait for an answer that the server there
    // never gets to send.
    std::thread thread([&] {
        client();
        done = true;
    });
    // This must not be an ASSERT: returning before join would destroy a running thread, which ends
    // the process. join waits as long as the client takes, so a client needs time limits of its
    // own, like those in Exchange.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20'000));
    thread.join();
}

// Sends raw bytes and returns what came back before the connection closed.
QByteArray Exchange(const QString& socketName, const QByteArray& bytes) {
    QByteArray answer;
    RunClient([&] {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (!socket.waitForConnected(5'000)) {
            return;
        }
        socket.write(bytes);
        socket.waitForBytesWritten(5'000);
        // The loop ends when the server closes the connection or stays silent for ten seconds. The
        // read after it picks up bytes that arrived together with the close.
        while (socket.waitForReadyRead(10'000)) {
            answer += socket.readAll();
        }
        answer += socket.readAll();
    });
    return answer;
}

class HandOverTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Starts the program again, now listening on this test's socket. If it fails, GoogleTest
        // skips the test body, which could not do without frame.
        ASSERT_TRUE(StartApp({}, socketName));
    }

    QString Caption() const { return frame->windowTitle(); }

    TempFolder folder;
    // Must stay below folder: members are initialised in the order of declaration, and this one is
    // built from it.
    const QString socketName = Q(folder / "instance");
};

TEST_F(HandOverTest, ALaterStartHandsItsFileOverBringsTheWindowToTheFrontAndEnds) {
    WritePresetWithEndStep(folder / "handed.preset", 11);
    QWidget elsewhere;  // another window has the focus, and ours is minimised
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    frame->setWindowState(Qt::WindowMinimized);

    QProcess later;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Leads the new process to this test's instance and not to some other one on the machine.
    environment.insert("KEYTRIG_INSTANCE_SOCKET", socketName);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    later.setProcessEnvironment(environment);
    later.setWorkingDirectory(Q(folder.path()));
    const auto runLater = [&](const QStringList& arguments) {
        later.start(KEYTRIG_PROGRAM, arguments);
        // QProcess's own waitForFinished would block this thread, and with it the server that the
        // process is waiting for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 30'000));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    };

    // The server refuses relative paths, so the later start has to make the name absolute before
    // sending it.
    runLater({"handed.preset"});  // relative to the later start's folder
    ASSERT_TRUE(QTest::qWaitFor([&] { return Caption() == "handed.preset - Keytrig"; }, 10'000));
    EXPECT_EQ(Live().patternSettings.endStep, 11);
    EXPECT_EQ(app->RecentFiles().Files(), QStringList{Q(folder / "handed.preset")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, 10'000));
    EXPECT_FALSE(frame->isMinimized());

    // Without a file, a later start only brings the window to the front.
    elsewhere.activateWindow();
    // The focus has to be away from the window again, or the next check would pass without the
    // second start doing anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    runLater({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, 10'000));
    EXPECT_EQ(Caption(), "handed.preset - Keytrig");
}

TEST_F(HandOverTest, WhatArrivesOnTheSocketIsUntrusted) {
    // Exactly kMaxHandOverBytes long: the slash and one less of the letter. One more letter makes
    // it the TooLong case below.
    const QByteArray longest = '/' + QByteArray(kMaxHandOverBytes - 1, 'a');
    // The Nul case gives its length, 16, because the constructor would otherwise stop at the zero
    // byte: 6 bytes before it, the zero, 8 after it and the newline. TwoMessages is refused as a
    // whole, without opening the first path. For NothingSent the server's time bound has to run
    // out within the ten seconds that Exchange waits.
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"TooLong", longest + "a\n"},
        {"NoNewline", longest + longest},
        {"Nul", QByteArray("/tmp/a\0b.preset\n", 16)},
        {"Relative", "relative.preset\n"},
        {"TwoMessages", "/tmp/a.preset\n/tmp/b.preset\n"},
        {"NothingSent", ""},  // dropped when the time bound runs out
    };
    ModalWatcher watcher;
    for (const auto& c : refused) {
        EXPECT_EQ(Exchange(socketName, c.bytes), "0\n") << c.name;
    }
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_EQ(Caption(), "Untitled - Keytrig");

    // The longest name there may be is taken and opened like any other: here it cannot be.
    EXPECT_EQ(Exchange(socketName, longest + "\n"), "1\n");
    // The "1\n" only says that the message was taken; the failure to open the file is reported by
    // the running instance, in its own window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.seen.empty(); }, 10'000));
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("Cannot open"));
    EXPECT_EQ(Caption(), "Untitled - Keytrig");

    // An ordinary file is sent last to show that the server still works after all the refusals.
    WritePresetWithEndStep(folder / "fine.preset", 20);
    EXPECT_EQ(Exchange(socketName, QFile::encodeName(Q(folder / "fine.preset")) + "\n"), "1\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Caption() == "fine.preset - Keytrig"; }, 10'000));
    EXPECT_EQ(Live().patternSettings.endStep, 20);
}

// An editing dialog holds the engine and writes the model when it closes: a file handed
// over meanwhile is opened only after it.
TEST_F(HandOverTest, AFileHandedOverWhileADialogIsOpenWaitsForIt) {
    WritePresetWithEndStep(folder / "later.preset", 11);
    QByteArray answer;
    QString captionMeanwhile;
    ModalWatcher watcher([&](QWidget* modal) {
        if (modal->windowTitle() == "Key Settings") {
            // This runs inside the dialog's own event loop. The sender is answered at once and
            // need not wait for the dialog to close.
            answer = Exchange(socketName, QFile::encodeName(Q(folder / "later.preset")) + "\n");
            // Gives an open that does not wait for the dialog the chance to happen before the
            // caption is noted.
            QCoreApplication::processEvents();
            captionMeanwhile = Caption();
        }
        return false;
    });
    Trigger(kKeySettingsCommand);
    EXPECT_EQ(answer, "1\n");
    EXPECT_EQ(captionMeanwhile, "Untitled - Keytrig");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Caption() == "later.preset - Keytrig"; }, 10'000));
    EXPECT_EQ(Live().patternSettings.endStep, 11);
}

TEST_F(HandOverTest, ASocketLeftByAProgramThatDiedIsTakenOver) {
    StopApp();
    const std::string path = (folder / "stale").string();
    // A bare socket is used because closing its descriptor leaves the file behind, as a killed
    // program would; QLocalServer removes its file when it closes.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is not written, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the file stays, and nothing answers on it
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));

    // Set to the opposite of what is expected, so that a client that never ran cannot pass the
    // check.
    HandOverResult result = HandOverResult::HandedOver;
    RunClient([&] { result = HandOverToRunningInstance(QString::fromStdString(path), {}); });
    EXPECT_EQ(result, HandOverResult::NoInstance);

    // The same path now has to serve a new instance, which means that the dead file was replaced;
    // the second hand-over confirms that something answers there.
    ASSERT_TRUE(StartApp({}, QString::fromStdString(path)));
    RunClient([&] { result = HandOverToRunningInstance(QString::fromStdString(path), {}); });
    EXPECT_EQ(result, HandOverResult::HandedOver);
}

// Whatever else holds the socket's name stays: the program runs without the hand-over
// and says so.
TEST_F(HandOverTest, OnlyAStaleSocketIsReplaced) {
    InstanceServer second;
    EXPECT_FALSE(second.Listen(socketName));  // the running instance answers there
    EXPECT_THAT(second.ErrorString().toStdString(), HasSubstr("another instance"));
    HandOverResult result = HandOverResult::NoInstance;
    // The refused Listen must not have removed the first instance's socket, so a client still gets
    // through.
    RunClient([&] { result = HandOverToRunningInstance(socketName, {}); });
    EXPECT_EQ(result, HandOverResult::HandedOver);

    const fs::path plain = folder / "plain";
    const std::vector<std::uint8_t> content = {'k', 'e', 'e', 'p'};
    WriteWholeFile(plain, content);
    fs::create_directory(folder / "folder");
    // Neither path can become a socket while a file or a folder holds the name. The start succeeds
    // all the same, with a note on stderr, and the checks after the loop make sure both are still
    // there.
    for (const fs::path& path : {plain, folder / "folder"}) {
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(StartApp({}, Q(path)));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr("a later start will run on its own"));
        EXPECT_TRUE(frame->isVisible());
    }
    EXPECT_EQ(ReadWholeFile(plain), content);
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
}

}  // namespace

}  // namespace keytrig::test
