/*
 * Drives the file commands of a running application the way a user would: by command, key, dialog,
 * drop, recent-file item or command line. Each command's effect is read back from the window
 * caption, the recent-file list, the menu check marks, the model and the files on disk. A test
 * that expects a dialog or message box sets up its ModalWatcher before giving the command, because
 * the box is handled while the command still runs. WriteOtherPreset and ExpectOtherPresetInPlace
 * are a pair that proves a load took place, and a TempFolder holds the files of one test. The path
 * and command-line tests call their functions directly, with no application running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "ModelState.h"
#include "TempFolder.h"
#include "keytrig/app/CommandLine.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/NativePath.h"
#include "keytrig/app/RecentFileList.h"
#include "keytrig/app/ScreenPresence.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/KeytrigView.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

using Ids = std::vector<int>;

// fromStdString decodes UTF-8, so this suits only names that are valid UTF-8. The test with a name
// that is not hands over path.string() itself instead.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The model counts the same steps from 0, so EndItem(12) is the first id plus 11 and goes with an
// endStep of 11. Nothing checks the range: a step of 0 would give the id just before the first.
constexpr int EndItem(int step) {
    return kEndStepCommands.first + step - 1;  // step as the menu shows it, 1..64
}

// A preset unlike the defaults: end step "12", Part 3's trigger note 99, key 5 playing
// Part 3 at 140 BPM with an msPerStep that does not follow from it.
void WriteOtherPreset(const fs::path& path) {
    // The values set here are the ones ExpectOtherPresetInPlace looks for, so the two must change
    // together.
    const std::unique_ptr<PresetImage> image = DefaultPreset();
    image->endStep = 11;
    image->triggerNote[3] = 99;
    image->keys[5].part = 3;
    image->keys[5].bpm = 140;
    // A load that worked this out again from the BPM, rather than taking it from the file, would
    // fail the check for 999.
    image->keys[5].msPerStep = 999;
    std::vector<std::uint8_t> bytes(kPresetBytes);
    // The encoder writes into the vector through this view, so the vector must already have its
    // full size.
    EncodePreset(*image, PresetBytes(bytes.data(), kPresetBytes));
    WriteWholeFile(path, bytes);
}

// Uses EXPECT throughout, so one run reports each value that did not arrive rather than only the
// first.
void ExpectOtherPresetInPlace(const EngineNames& m) {
    EXPECT_EQ(m.patternSettings.endStep, 11);
    EXPECT_EQ(m.partTable[3].triggerNote, 99);
    EXPECT_EQ(m.keySettings[5].part, 3);
    EXPECT_EQ(m.keySettings[5].bpm, 140);
    EXPECT_EQ(m.keySettings[5].msPerStep, 999);
}

// The recent-file entries in the settings store, by key.
std::map<QString, QString> StoredRecentFiles() {
    // A settings object of its own reads what a later run would find, not the list the application
    // holds in memory.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganization,
                    kSettingsApplication);
    // Inside the group the keys come without its name, so the map holds "File1" and not "Recent
    // File List/File1".
    store.beginGroup("Recent File List");
    // The map makes the order of the keys irrelevant, and comparing whole maps also catches a
    // stale entry left behind, such as a "File4" when three files remain.
    std::map<QString, QString> entries;
    for (const QString& key : store.childKeys()) {
        entries[key] = store.value(key).toString();
    }
    return entries;
}

// The folder a file dialog opens in, and the file it proposes.
struct DialogStart {
    QString folder;
    QStringList proposed;
};

class FileCommandsTest : public AppFixture {
  protected:
    // Opens the dialog of `command`, notes where it starts, and chooses `choose` (empty:
    // cancels).
    DialogStart StartOfDialog(int command, const QString& choose = {}) {
        // Filled in by the handler below while OnCommand runs, and complete when OnCommand
        // returns.
        DialogStart start;
        ModalWatcher watcher([&](QWidget* modal) {
            if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                // Folder and proposal are read before ChooseFile acts, since choosing a file
                // changes what the dialog has selected.
                start.folder = chooser->directory().absolutePath();
                start.proposed = chooser->selectedFiles();
                // With an empty `choose` this is false and the watcher closes the dialog;
                // otherwise ChooseFile makes a handler that is applied to this dialog at once.
                return !choose.isEmpty() && ChooseFile(choose)(modal);
            }
            return false;
        });
        frame->OnCommand(command);
        return start;
    }

    // The form is "name - Keytrig", with a star after the name while there are unsaved edits, as
    // in "first.preset* - Keytrig".
    QString Caption() const { return frame->windowTitle(); }
    // Newest first, which is also the order of the recent-file items in the menu.
    QStringList Recent() const { return app->RecentFiles().Files(); }

    // Puts a check mark where the model has none: a SyncMenuChecks afterwards removes it.
    void MisplaceAnEndStepMark() { frame->CheckMarks().SetChecked(EndItem(3), true); }

    // Sends a drag of `data` onto the view and drops it; true when both were accepted.
    bool Drop(const QMimeData& data) const {
        // The events go straight to the view, with no real drag. sendEvent returns after the
        // handler has run, so isAccepted can be read on the next line.
        QWidget* target = frame->View();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refused drag never leads to a drop in real use, so none is sent here either.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // Belongs to the fixture object, so it stays in place when a test stops the application and
    // starts it again, and the next test gets a new one.
    TempFolder folder;
};

TEST_F(FileCommandsTest, SaveAsAlwaysAsksAddsTheExtensionAndNamesTheDocument) {
    // Moves the model off its defaults, so that a save that wrote default values would differ from
    // the file compared below.
    Trigger(EndItem(12));
    {
        ModalWatcher watcher(ChooseFile(Q(folder / "mine")));
        PressCtrl(Qt::Key_S);
        EXPECT_EQ(watcher.Titles(), QStringList{"Save As"});
    }
    const fs::path saved = folder / "mine.preset";
    ASSERT_TRUE(fs::exists(saved));
    // The same engine state is written without the application as a reference; the two files must
    // match byte for byte.
    ASSERT_TRUE(io::SavePresetFile(Engine(), folder / "direct.preset"));
    EXPECT_EQ(ReadWholeFile(saved).size(), kPresetBytes);
    // EXPECT_TRUE on the comparison keeps a failure from printing both files in full.
    EXPECT_TRUE(ReadWholeFile(saved) == ReadWholeFile(folder / "direct.preset"));
    EXPECT_EQ(Caption(), "mine.preset - Keytrig");
    EXPECT_EQ(Recent(), QStringList{Q(saved)});

    // A document with a name is saved under a name asked for all the same, the old one
    // proposed.
    QStringList proposed;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (chooser != nullptr) {
            proposed = chooser->selectedFiles();
        }
        return ChooseFile(Q(folder / "again.preset"))(modal);
    });
    Trigger(kFileSaveAsCommand);
    EXPECT_EQ(proposed, QStringList{Q(saved)});
    EXPECT_EQ(Caption(), "again.preset - Keytrig");
    // Saving under a second name puts that name in front and keeps the first, and a name typed
    // with its extension does not get another.
    EXPECT_EQ(Recent(), QStringList({Q(folder / "again.preset"), Q(saved)}));
}

TEST_F(FileCommandsTest, OpenReadsTheFileNamesTheDocumentAndTicksItsValues) {
    const fs::path path = folder / "other.preset";
    WriteOtherPreset(path);
    QStringList filters;
    QString suffix;
    ModalWatcher watcher([&](QWidget* modal) {
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            filters = chooser->nameFilters();
            suffix = chooser->defaultSuffix();
        }
        return ChooseFile(Q(path))(modal);
    });
    PressCtrl(Qt::Key_O);
    EXPECT_EQ(watcher.Titles(), QStringList{"Open"});
    EXPECT_EQ(filters, QStringList({"Keytri Files (*.preset)", "All Files (*)"}));
    EXPECT_EQ(suffix, "preset");
    ExpectOtherPresetInPlace(Live());
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(12)});
    // FirstNoteCommand counts parts from 0, so Part 3 is 2 here but index 3 in the model's table.
    // The range stops one id before the next part's first note, and trigger note 99 is the item 99
    // past the first.
    EXPECT_EQ(Checked({FirstNoteCommand(2), FirstNoteCommand(3) - 1}),
              Ids{FirstNoteCommand(2) + 99})
        << "Part 3";
    EXPECT_EQ(Caption(), "other.preset - Keytrig");
    EXPECT_EQ(Recent(), QStringList{Q(path)});

    // New forgets the name and asks nothing.
    Trigger(kFileNewCommand);
    EXPECT_EQ(Caption(), "Untitled - Keytrig");
    // Back at the default, stored as 63 and shown in the menu as step 64.
    EXPECT_EQ(Live().patternSettings.endStep, 63);
    // The watcher is still active, so a count that stays at 1, the Open dialog, shows that New put
    // up nothing.
    EXPECT_EQ(watcher.seen.size(), 1u);
}

TEST_F(FileCommandsTest, TheFileDialogsOpenInTheFolderLastUsedAndAtFirstInTheHomeFolder) {
    const QString home = QDir::homePath();
    // StartOfDialog without a file cancels, and the next line still expects the home folder: a
    // cancelled dialog does not count as a use.
    EXPECT_EQ(StartOfDialog(kFileOpenCommand).folder, home);
    EXPECT_EQ(StartOfDialog(kFileSaveAsCommand).proposed, QStringList{home + "/Untitled.preset"});

    fs::create_directories(folder / "sets" / "live");
    const QString live = Q(folder / "sets" / "live");
    StartOfDialog(kFileSaveAsCommand, live + "/one.preset");
    ASSERT_EQ(Caption(), "one.preset - Keytrig");
    // A restart leaves only the stored settings to supply the folder. The document is unnamed
    // again, hence "Untitled.preset" proposed in that folder.
    StopApp();
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(StartOfDialog(kFileOpenCommand).folder, live) << "kept in the settings";
    EXPECT_EQ(StartOfDialog(kFileSaveAsCommand).proposed, QStringList{live + "/Untitled.preset"});

    // Any file opened counts (here a recent one); a folder that is gone leaves the home.
    WriteOtherPreset(folder / "other.preset");
    // Puts other.preset in front of one.preset in the recent list, which is why the second item is
    // the one triggered below.
    ASSERT_TRUE(app->OpenDocumentFile(Q(folder / "other.preset")));
    EXPECT_EQ(StartOfDialog(kFileOpenCommand).folder, Q(folder.path()));
    Trigger(kRecentFileCommands.first + 1);  // sets/live/one.preset
    ASSERT_EQ(Caption(), "one.preset - Keytrig");
    EXPECT_EQ(StartOfDialog(kFileOpenCommand).folder, live);
    fs::remove_all(folder / "sets");
    EXPECT_EQ(StartOfDialog(kFileOpenCommand).folder, home);
}

// One file that cannot be opened: `name` becomes part of the test's name, `make` creates the file
// and returns its path, and `says` is a piece of the expected message.
struct UnreadableCase {
    const char* name;
    // A function and not a path, because the table is built before any test has its temporary
    // folder.
    std::function<fs::path(const TempFolder&)> make;
    const char* says;
};

// Makes gtest print the case's name in place of its raw bytes. It is found through the type's
// namespace, so it has to stay beside UnreadableCase.
void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

const UnreadableCase kUnreadableCases[] = {
    {"Missing", [](const TempFolder& f) { return f / "gone.preset"; }, "Cannot open"},
    {"Truncated",
     [](const TempFolder& f) {
         WriteOtherPreset(f / "short.preset");
         fs::resize_file(f / "short.preset", 4'743);
         return f / "short.preset";
     },
     "unexpected format"},
    {"Directory",
     [](const TempFolder& f) {
         // The path exists and has the right extension, yet is no file; the message expected is
         // the same as for a missing one.
         fs::create_directory(f / "folder.preset");
         return f / "folder.preset";
     },
     "Cannot open"},
};

class UnreadableFileTest : public FileCommandsTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// The model, the document's name and the recent files stay as they were; the error says
// which file and why; the check marks are brought in line all the same.
TEST_P(UnreadableFileTest, ShowsTheErrorAndChangesNothing) {
    const fs::path first = folder / "first.preset";
    WriteOtherPreset(first);
    ASSERT_TRUE(app->OpenDocumentFile(Q(first)));
    Trigger(EndItem(20));  // an edit since, which the failed read keeps
    // The wrong mark shows whether the menu was brought up to date: without that, step 3 would
    // still be ticked and the last check would not find step 20 alone.
    MisplaceAnEndStepMark();
    // Taken after the edit, so the comparison also fails if the bad file throws the edit away or
    // goes back to first.preset.
    const ModelSnapshot before = TakeSnapshot(Engine().model);
    const fs::path bad = GetParam().make(folder);

    ModalWatcher watcher;
    EXPECT_FALSE(app->OpenDocumentFile(Q(bad)));
    // ASSERT, because the lines below index the first entry.
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.seen[0].title, "Keytrig");
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr(bad.string()));
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr(GetParam().says));
    EXPECT_TRUE(TakeSnapshot(Engine().model) == before);
    EXPECT_EQ(Caption(), "first.preset* - Keytrig") << "the edit is still unsaved";
    EXPECT_EQ(Recent(), QStringList{Q(first)});
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(20)});
}

// The last argument names the instances, giving for example
// Files/UnreadableFileTest.ShowsTheErrorAndChangesNothing/Missing. The names must therefore be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableFileTest, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCommandsTest, AnEmptyFileBecomesTheDocumentWithoutChangingTheModel) {
    WriteWholeFile(folder / "empty.preset", {});
    Trigger(EndItem(20));
    const ModelSnapshot before = TakeSnapshot(Engine().model);
    ModalWatcher watcher;
    // Unlike an unreadable file, an empty one counts as opened: the call succeeds, the box is only
    // informative, and the document takes the name.
    EXPECT_TRUE(app->OpenDocumentFile(Q(folder / "empty.preset")));
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Information);
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("empty"));
    EXPECT_TRUE(TakeSnapshot(Engine().model) == before);
    // No star, although the model still holds the edit to step 20.
    EXPECT_EQ(Caption(), "empty.preset - Keytrig");
    EXPECT_EQ(Recent(), QStringList{Q(folder / "empty.preset")});
}

TEST_F(FileCommandsTest, AFailedSaveShowsTheErrorAndChangesNothing) {
    WriteWholeFile(folder / "plain", {});
    const fs::path target = folder / "plain" / "x.preset";  // a file is no folder, even for root
    Trigger(EndItem(20));
    MisplaceAnEndStepMark();
    const ModelSnapshot before = TakeSnapshot(Engine().model);
    ModalWatcher watcher;
    EXPECT_FALSE(app->DoSave(Q(target)));
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("Cannot save"));
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr(target.string()));
    EXPECT_TRUE(TakeSnapshot(Engine().model) == before);
    EXPECT_EQ(Caption(), "Untitled* - Keytrig");
    EXPECT_TRUE(Recent().isEmpty());
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(20)});
    // The failed save must leave nothing behind, such as a partly written file.
    EXPECT_EQ(folder.List(), std::vector<std::string>{"plain"});
}

TEST_F(FileCommandsTest, TheRecentFileListOutlivesTheRunAndDropsAFileThatIsGone) {
    // Five saves into a list of four push out "a", leaving R&B, d, c, b. Opening b then moves it
    // to the front without a second entry: b, R&B, d, c.
    for (const char* name : {"a", "b", "c", "d", "R&B"}) {
        ASSERT_TRUE(app->DoSave(Q(folder / (std::string(name) + ".preset"))));
    }
    ASSERT_TRUE(app->OpenDocumentFile(Q(folder / "b.preset")));
    const auto file = [&](const char* name) { return Q(folder / name); };
    const QStringList four{file("b.preset"), file("R&B.preset"), file("d.preset"),
                           file("c.preset")};
    EXPECT_EQ(Recent(), four);
    const std::map<QString, QString> stored{
        {"File1", four[0]}, {"File2", four[1]}, {"File3", four[2]}, {"File4", four[3]}};
    EXPECT_EQ(StoredRecentFiles(), stored);

    StopApp();
    ASSERT_TRUE(StartApp());
    for (int i = 0; i < 4; ++i) {
        QAction* item = Action(kRecentFileCommands.first + i);
        // A copy, because replace changes the string it is called on and `four` is needed again.
        QString shown = four[i];
        // A single & in a menu text marks the shortcut letter, so the one in the file name is
        // doubled: the second item reads "&2 ...R&&B.preset".
        EXPECT_EQ(item->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(shown.replace("&", "&&")));
        EXPECT_TRUE(item->isEnabled() && item->isVisible()) << i;
    }

    fs::remove(folder / "R&B.preset");
    ModalWatcher watcher;
    // The second item is the file just deleted. Choosing it reports the loss, removes the entry,
    // moves the others up and leaves the document as it was.
    Trigger(kRecentFileCommands.first + 1);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("R&B.preset"));
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("recent-file list"));
    const QStringList three{file("b.preset"), file("d.preset"), file("c.preset")};
    EXPECT_EQ(Recent(), three);
    EXPECT_FALSE(Action(kRecentFileCommands.last)->isVisible());
    EXPECT_EQ(Caption(), "Untitled - Keytrig");
    EXPECT_EQ(StoredRecentFiles(),
              (std::map<QString, QString>{
                  {"File1", three[0]}, {"File2", three[1]}, {"File3", three[2]}}));

    // After the removal the third item is c.preset. Opening it moves it to the front, and the
    // count of 1 below shows that no further box appeared.
    Trigger(kRecentFileCommands.first + 2);
    EXPECT_EQ(Caption(), "c.preset - Keytrig");
    EXPECT_EQ(Recent(), QStringList({file("c.preset"), file("b.preset"), file("d.preset")}));
    EXPECT_EQ(watcher.seen.size(), 1u);
}

TEST_F(FileCommandsTest, StartsWithTheFileNamedOnTheCommandLine) {
    WriteOtherPreset(folder / "start.preset");
    ASSERT_TRUE(StartApp({Q(folder / "start.preset")}));
    ExpectOtherPresetInPlace(Live());
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(12)});
    EXPECT_EQ(Caption(), "start.preset - Keytrig");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(Recent(), QStringList{Q(folder / "start.preset")});
}

TEST_F(FileCommandsTest, AFileThatCannotBeReadAtStartUpEndsTheProgramBeforeItsWindowShows) {
    WriteOtherPreset(folder / "short.preset");
    fs::resize_file(folder / "short.preset", 123);
    for (const bool boxesSeen : {true, false}) {
        // Both ways of reporting are tried: with boxes visible, one box and stderr name the file;
        // without, stderr alone does.
        OverrideBoxesCanBeSeen(boxesSeen);
        for (const fs::path& path : {folder / "gone.preset", folder / "short.preset"}) {
            SCOPED_TRACE(path.string() + (boxesSeen ? ", a screen" : ""));
            bool windowShown = false;
            ModalWatcher watcher([&](QWidget*) {
                // Looked at while the box is up, which is before StartApp returns, so the
                // application is asked and may not have a main frame yet.
                windowShown = app->MainFrame() != nullptr && app->MainFrame()->isVisible();
                return false;
            });
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(StartApp({Q(path)}));
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(app->ExitCode(), 1);
            EXPECT_EQ(frame, nullptr);
            EXPECT_FALSE(windowShown);
            EXPECT_THAT(errors, HasSubstr(path.string()));
            EXPECT_TRUE(Recent().isEmpty());
            ASSERT_EQ(watcher.seen.size(), boxesSeen ? 1u : 0u);
            if (boxesSeen) {
                EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr(path.string()));
            }
        }
    }
    // Gives up the override, so that it does not carry over into later tests.
    OverrideBoxesCanBeSeen(std::nullopt);
}

TEST_F(FileCommandsTest, ABadCommandLineEndsTheProgramWithItsUsage) {
    for (const QStringList& arguments : {QStringList{"a.preset", "b.preset"}, QStringList{"-x"}}) {
        ModalWatcher watcher;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(StartApp(arguments));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Usage: keytrig"));
        EXPECT_NE(app->ExitCode(), 0);
        EXPECT_EQ(frame, nullptr);
        // The usage goes to stderr only, with no message box.
        EXPECT_TRUE(watcher.seen.empty());
    }
}

// A name that is not UTF-8 reaches the file system as the bytes given, all the way to the
// recent-file list of the next run; what people read shows U+FFFD for the odd byte.
TEST_F(FileCommandsTest, ANameThatIsNotUtf8OpensAndStaysOnTheRecentList) {
    // Neither \xff nor a \xc3 followed by "(" is valid UTF-8. Each odd byte shows as one U+FFFD,
    // while the "(" after them is kept.
    const std::string name = "bad\xff\xc3(.preset";
    const fs::path path = folder / name;
    WriteOtherPreset(path);
    ASSERT_TRUE(StartAppWithBytes({path.string()})) << path;
    ExpectOtherPresetInPlace(Live());
    EXPECT_EQ(Caption(), QString::fromUtf8("bad\uFFFD\uFFFD(.preset - Keytrig"));
    ASSERT_EQ(Recent().size(), 1);
    // Compared as bytes, because the shown text is the same for different odd bytes and would hide
    // a loss.
    EXPECT_EQ(NativeBytesOfPath(Recent()[0]).toStdString(), path.string());
    EXPECT_EQ(Action(kRecentFileCommands.first)->text().toStdString(),
              "&1 " + (folder / "bad\uFFFD\uFFFD(.preset").string());

    // Started without a file, so the entry can only come from the settings; triggering it proves
    // that the stored form still leads to the same file.
    ASSERT_TRUE(StartApp());
    ASSERT_EQ(Recent().size(), 1);
    EXPECT_EQ(NativeBytesOfPath(Recent()[0]).toStdString(), path.string());
    Trigger(kRecentFileCommands.first);
    ExpectOtherPresetInPlace(Live());
    EXPECT_EQ(Caption(), QString::fromUtf8("bad\uFFFD\uFFFD(.preset - Keytrig"));
}

TEST(NativePathTest, EveryByteStringComesBackAsItWas) {
    // Next to well-formed text stand sequences that are cut short, overlong, out of range or
    // followed by a stray byte. Plain UTF-8 decoding would turn these into U+FFFD and lose the
    // bytes.
    const QByteArray cases[] = {
        "plain/ascii",       "caf\xc3\xa9",
        "\xff\xfe",          "\xc3",
        "\xe2\x82",          "\xed\xa0\x80 surrogate",
        "\xc0\xaf overlong", "\xf0\x9f\x8e\xb9 emoji",
        "\xf4\x90\x80\x80",  "\xf0\x9f\x8e\xb9\xb9",
    };
    for (const QByteArray& bytes : cases) {
        const QString path = PathFromNativeBytes(bytes);
        EXPECT_EQ(NativeBytesOfPath(path), bytes) << bytes.toHex().toStdString();
        // The display form is lossy on purpose and must equal Qt's own decoding, so it cannot be
        // turned back into a path.
        EXPECT_EQ(DisplayPath(path), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}

TEST(CommandLineTest, NamesAtMostOneFile) {
    using Action = CommandLineInfo::Action;
    // "--" ends the options, so "--version" after it is a file name, while before it the option
    // wins and the file named beside it is dropped. A lone "-" is a file name too, but an empty
    // argument is an error.
    const struct {
        QStringList arguments;
        Action action;
        QString fileName;
    } cases[] = {
        {{}, Action::FileNew, {}},
        {{"a.preset"}, Action::FileOpen, "a.preset"},
        {{"--", "-dash.preset"}, Action::FileOpen, "-dash.preset"},
        {{"-"}, Action::FileOpen, "-"},
        {{"--help"}, Action::ShowUsage, {}},
        {{"a.preset", "--version"}, Action::ShowVersion, {}},
        {{"--", "--version"}, Action::FileOpen, "--version"},
        {{"-x"}, Action::Invalid, {}},
        {{"a.preset", "b.preset"}, Action::Invalid, {}},
        {{""}, Action::Invalid, {}},
    };
    for (const auto& c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.arguments);
        EXPECT_EQ(info.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(info.fileName, c.fileName);
        // The error text is set for Invalid and for no other action.
        EXPECT_EQ(info.error.isEmpty(), c.action != Action::Invalid);
    }
}

TEST(CommandLineTest, LeavesQtsOwnOptionsToQt) {
    // Qt's options are taken out with one dash or two, along with a value given after "=" or as
    // the next argument: "-display", ":1" goes as a pair, "-reverse" alone. Options Qt does not
    // know stay, as does everything from "--" on.
    const struct {
        QStringList arguments;
        QStringList kept;
        bool choosesPlatform;
    } cases[] = {
        {{"-platform", "offscreen", "a.preset"}, {"a.preset"}, true},
        {{"--platform", "xcb", "--version"}, {"--version"}, true},
        {{"--style=Fusion", "-reverse", "-display", ":1", "--in", "2"}, {"--in", "2"}, false},
        {{"-stylesheet", "x.qss", "--name=x"}, {"--name=x"}, false},
        {{"--", "-platform", "x"}, {"--", "-platform", "x"}, false},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a true from the row before cannot carry over.
        bool choosesPlatform = false;
        EXPECT_EQ(WithoutToolkitOptions(c.arguments, &choosesPlatform), c.kept)
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(choosesPlatform, c.choosesPlatform) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(FileCommandsTest, DroppingFilesOpensThePresetAmongThem) {
    WriteOtherPreset(folder / "dropped.preset");
    const std::vector<std::uint8_t> text{'h', 'i'};
    WriteWholeFile(folder / "notes.txt", text);
    WriteWholeFile(folder / "more.txt", text);
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(Q(folder / name)); };
    QMimeData twoOthers;
    twoOthers.setUrls({url("notes.txt"), url("more.txt")});
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/remote.preset")});
    // With several files and no preset among them there is nothing to pick, so the drop is
    // refused. The remote address is refused despite its .preset ending, as it is not a local
    // file.
    EXPECT_FALSE(Drop(twoOthers));
    EXPECT_FALSE(Drop(remote));

    QMimeData withPreset;
    // The preset comes second, so simply taking the first file would fail.
    withPreset.setUrls({url("notes.txt"), url("dropped.preset")});
    EXPECT_TRUE(Drop(withPreset));
    // The file need not be open when the drop event returns, so events are processed until the
    // caption changes, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Caption() == "dropped.preset - Keytrig"; }, 10'000));
    ExpectOtherPresetInPlace(Live());
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(12)});

    // A single file of any name is opened as Open would, errors shown the same way.
    QMimeData one;
    one.setUrls({url("notes.txt")});
    // Has to exist before the drop, since the error box may come up while the wait below processes
    // events.
    ModalWatcher watcher;
    EXPECT_TRUE(Drop(one));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.seen.empty(); }, 10'000));
    EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr("notes.txt"));
    // The failed open leaves the earlier document's name in place.
    EXPECT_EQ(Caption(), "dropped.preset - Keytrig");
}

}  // namespace

}  // namespace keytrig::test
