/*
 * Drives the application by menu command, shortcut, dropped file and handed-over path, and checks
 * what happens to unsaved edits when the document is saved or replaced. Each edit is a new end
 * step, read back from the window caption, the live model and the file on disk. A table of
 * commands runs against each answer to the save question; those answers are set in advance, while
 * the last test brings in the real message box.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "TempFolder.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/KeytrigDoc.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/KeytrigView.h"

namespace keytrig::test {

using namespace model;
using namespace resources;
using namespace app;

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The menu counts end steps from 1 and the model from 0, so the twentieth command stores 19, the
// value the tests compare with.
constexpr int kEndStep20 = kEndStepCommands.first + 19;

// The end step a preset file holds (0-based).
int32_t StoredEndStep(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    auto image = std::make_unique<PresetImage>();
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a failed
    // decode the test is marked as failed, yet the caller still gets a value.
    EXPECT_TRUE(DecodePreset(bytes, *image)) << path;
    return image->endStep;
}

void WritePresetEndingAt(const fs::path& path, int32_t endStep) {
    const std::unique_ptr<PresetImage> image = DefaultPreset();
    image->endStep = endStep;
    std::vector<std::uint8_t> bytes(kPresetBytes);
    EncodePreset(*image, PresetBytes(bytes.data(), kPresetBytes));
    WriteWholeFile(path, bytes);
}

// The helpers are public: the table's commands call them.
class UnsavedEditsTest : public AppFixture {
  public:
    void Do(int command) { Trigger(command); }
    CKeytrigApp& App() { return *app; }
    bool FrameVisible() const { return frame->isVisible(); }
    QString Caption() const { return frame->windowTitle(); }
    int32_t EndStep() const { return Live().patternSettings.endStep; }
    void Drop(const fs::path& file) {
        // Both events point to this local object; sendEvent returns only after the view has
        // handled them, so it lives through both.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(file))});
        QWidget* target = frame->View();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    // Lets the open that waits for an idle window run.
    static void LetPendingOpenRun() { QTest::qWait(50); }

    TempFolder folder;
};

TEST_F(UnsavedEditsTest, TheTitleMarksUnsavedEditsAndSaveWritesTheDocumentsOwnFile) {
    Trigger(kFileNewCommand);
    EXPECT_TRUE(saveQuestions.empty()) << "nothing to lose";
    EXPECT_EQ(Caption(), "Untitled - Keytrig");
    Trigger(kEndStep20);
    EXPECT_EQ(Caption(), "Untitled* - Keytrig");
    Trigger(kEditUndoCommand);
    EXPECT_EQ(Caption(), "Untitled - Keytrig") << "undone back to what was saved";
    Trigger(kEditRedoCommand);
    EXPECT_EQ(Caption(), "Untitled* - Keytrig");

    {
        ModalWatcher watcher;
        PressCtrl(Qt::Key_S);
        EXPECT_EQ(watcher.Titles(), QStringList{"Save As"}) << "an untitled document asks a name";
    }
    EXPECT_EQ(Caption(), "Untitled* - Keytrig") << "the chooser was cancelled";
    const fs::path mine = folder / "mine.preset";
    // Passing the path directly needs no chooser; from here on the document has a file of its own,
    // holding 19.
    ASSERT_TRUE(app->DoSave(Q(mine)));
    EXPECT_EQ(Caption(), "mine.preset - Keytrig");

    // 29 differs from the 19 already in the file, so the check on the file below passes only if
    // Ctrl+S wrote it again.
    Trigger(kEndStepCommands.first + 29);
    EXPECT_EQ(Caption(), "mine.preset* - Keytrig");
    {
        ModalWatcher watcher;
        PressCtrl(Qt::Key_S);
        EXPECT_TRUE(watcher.seen.empty()) << "a document with a file is saved to it";
    }
    EXPECT_EQ(StoredEndStep(mine), 29);
    EXPECT_EQ(Caption(), "mine.preset - Keytrig");
    {
        ModalWatcher watcher;
        frame->activateWindow();
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(watcher.Titles(), QStringList{"Save As"});
    }
    EXPECT_EQ(Action(kFileSaveCommand)->text(), "&Save\tCtrl+S");
    EXPECT_EQ(Action(kFileSaveAsCommand)->text(), "S&ave Key Settings...\tCtrl+Shift+S");
}

// A command that replaces the document, with unsaved edits in "mine.preset" (end step 20
// where the file holds 64; "other.preset" ends at 12): how it is carried out, and whether
// it went on.
struct ReplaceCase {
    const char* name;
    std::function<void(UnsavedEditsTest&)> run;
    // Tells from the outcome whether the command went on. The watcher is passed because a chooser
    // leaves no trace in the document once it is cancelled.
    std::function<bool(UnsavedEditsTest&, const ModalWatcher&)> wentOn;
};

// The sign of going on differs by row: a caption, a live end step of 11 from other.preset, a
// hidden frame. For Open it is just that the chooser appeared, since no file is picked. RecentFile
// uses first + 1, the second entry, as mine.preset was opened last.
const ReplaceCase kReplaceCases[] = {
    {"New", [](UnsavedEditsTest& t) { t.Do(kFileNewCommand); },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return t.Caption().startsWith("Untitled"); }},
    {"Open", [](UnsavedEditsTest& t) { t.Do(kFileOpenCommand); },
     [](UnsavedEditsTest&, const ModalWatcher& w) { return w.Titles().contains("Open"); }},
    {"RecentFile", [](UnsavedEditsTest& t) { t.Do(kRecentFileCommands.first + 1); },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return t.EndStep() == 11; }},
    {"Example", [](UnsavedEditsTest& t) { t.Do(kExampleCommands.first); },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return t.Caption().contains("(example)"); }},
    {"DroppedFile",
     [](UnsavedEditsTest& t) {
         t.Drop(t.folder / "other.preset");
         UnsavedEditsTest::LetPendingOpenRun();
     },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return t.EndStep() == 11; }},
    {"HandedOverFile",
     [](UnsavedEditsTest& t) {
         t.App().OpenWhenIdle(Q(t.folder / "other.preset"));
         UnsavedEditsTest::LetPendingOpenRun();
     },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return t.EndStep() == 11; }},
    {"Exit", [](UnsavedEditsTest& t) { t.Do(kAppExitCommand); },
     [](UnsavedEditsTest& t, const ModalWatcher&) { return !t.FrameVisible(); }},
};

// GoogleTest finds this by its name and argument type and prints the result for a failing case
// instead of the struct's bytes.
void PrintTo(const ReplaceCase& c, std::ostream* out) {
    *out << c.name;
}

const char* AnswerName(SaveAnswer answer) {
    switch (answer) {
        case SaveAnswer::Save:
            return "Save";
        case SaveAnswer::Discard:
            return "Discard";
        case SaveAnswer::Cancel:
            break;
    }
    return "Cancel";
}

// Adds the parameter as a mixin, because the base already derives from testing::Test and
// TestWithParam would bring in a second one.
class ReplaceDocumentTest
    : public UnsavedEditsTest,
      public ::testing::WithParamInterface<std::tuple<ReplaceCase, SaveAnswer>> {};

// Runs 21 times: seven commands by three answers. The file starts at 63 and the edit sets 19, so
// Save leaves 19 in the file, while Discard and Cancel leave 63.
TEST_P(ReplaceDocumentTest, AsksFirstAndGoesOnOnlyAfterSaveOrDiscard) {
    const auto& [command, answer] = GetParam();
    const fs::path mine = folder / "mine.preset";
    WritePresetEndingAt(mine, 63);
    WritePresetEndingAt(folder / "other.preset", 11);
    ASSERT_TRUE(app->OpenDocumentFile(Q(folder / "other.preset")));  // the second recent file
    ASSERT_TRUE(app->OpenDocumentFile(Q(mine)));
    app->SetExampleFolder(QStringLiteral(KEYTRIG_EXAMPLES_DIR));
    // The edit comes after both opens; made earlier, it would raise a question of its own and the
    // single-question check would fail.
    Trigger(kEndStep20);
    saveAnswer = answer;
    ModalWatcher watcher;  // closes the Open chooser
    command.run(*this);

    EXPECT_EQ(saveQuestions, QStringList{"mine.preset"});
    const bool wentOn = command.wentOn(*this, watcher);
    EXPECT_EQ(wentOn, answer != SaveAnswer::Cancel);
    EXPECT_EQ(StoredEndStep(mine), answer == SaveAnswer::Save ? 19 : 63);
    // Only Cancel is sure to keep the edited document; after the other answers the live end step
    // depends on the command.
    if (answer == SaveAnswer::Cancel) {
        EXPECT_EQ(EndStep(), 19) << "the edits stay";
        EXPECT_EQ(Caption(), "mine.preset* - Keytrig");
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplaceDocumentTest,
                         ::testing::Combine(::testing::ValuesIn(kReplaceCases),
                                            ::testing::Values(SaveAnswer::Save, SaveAnswer::Discard,
                                                              SaveAnswer::Cancel)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    AnswerName(std::get<1>(info.param));
                         });

TEST_F(UnsavedEditsTest, TheQuestionIsAMessageBoxWhoseCancelKeepsTheEdits) {
    app->SetSaveQuestion(AskToSaveChanges);
    Trigger(kEndStep20);
    // Declared before the watcher, whose handler writes to it by reference, so it is destroyed
    // later.
    QMessageBox::StandardButtons buttons;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        buttons = box->standardButtons();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
        box->button(QMessageBox::Cancel)->click();
        return true;
    });
    Trigger(kFileNewCommand);
    // ASSERT stops here if no box came, as the next lines index the first entry.
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].title, "Keytrig");
    EXPECT_EQ(watcher.seen[0].text, "Save the changes to \"Untitled\"?");
    EXPECT_EQ(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(EndStep(), 19);
}

}  // namespace

}  // namespace keytrig::test
