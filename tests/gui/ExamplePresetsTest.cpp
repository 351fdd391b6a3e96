/*
 * Checks the example presets twice over: as files that must load and play well, and as documents
 * opened from the File menu. The first group loads each file straight into an engine, compares
 * captured PresetImages with a File New image, and renders every changed key offline to count its
 * notes. A separate test covers where the example folder is looked for. The last group drives the
 * application through its commands and checks the caption, path, recent files and last folder,
 * with a ModalWatcher recording the dialogs that appear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "EngineFixture.h"
#include "ModalWatcher.h"
#include "ModelState.h"
#include "TempFolder.h"
#include "keytrig/app/ExampleFolder.h"
#include "keytrig/app/KeytrigDoc.h"
#include "keytrig/app/LastFolderSetting.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/RecentFileList.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/engine/offline/WireLoad.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/ExampleResource.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace app;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The macro has to be defined by the build as a string naming the folder of built examples.
const fs::path kExamples = KEYTRIG_EXAMPLES_DIR;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

fs::path ExamplePath(const ExamplePreset& example) {
    return kExamples / std::string(example.fileName);
}

// An image stays as it was when the model is loaded again, which lets the tests compare states
// from different moments.
std::unique_ptr<PresetImage> Captured(const Model& model) {
    auto image = std::make_unique<PresetImage>();
    CapturePreset(model, *image);
    return image;
}

// The model as File New leaves it.
std::unique_ptr<PresetImage> NewDocument(Model& model) {
    // Resets the caller's model as well as returning its image. The tests also call it just for
    // that reset and drop the result.
    SetDefaultSettings(model);
    return Captured(model);
}

// How many times a held key's pattern sounds a note in one pass of its 64 steps: a part's
// trigger at each step that is on, Audio In's note at each run of steps that are on.
int NotesOfOnePass(const PresetKey& key) {
    const auto& on = key.steps[ParamIndex(StepParam::StepOn)];
    int notes = 0;
    for (int s = 0; s < kStepCount; ++s) {
        // Steps 1, 2, 3 and 6 on give four notes for a part but two for Audio In, whose note
        // starts at 1 and again at 6. The test for s == 0 must come before on[s - 1], which would
        // otherwise read ahead of the array.
        notes += on[s] != 0 && (key.part != 0 || s == 0 || on[s - 1] == 0) ? 1 : 0;
    }
    return notes;
}

class ExamplePresetsTest : public ::testing::Test, protected OwnEngine {};

// Each is built, keeps the pattern settings of File New (range 1..64, looping while held,
// every parameter sent), and has keys of its own: those that differ from File New.
TEST_F(ExamplePresetsTest, EachIsBuiltWithTheDefaultPatternSettingsAndKeysOfItsOwn) {
    // Captured once before any example is loaded, as the reference for what counts as a key of the
    // example's own.
    const std::unique_ptr<PresetImage> fresh = NewDocument(engine->model);
    std::vector<std::string> built;
    // The folder is compared with the list in both directions: a listed preset that was not built
    // fails, and so does a stray file. Directory order is unspecified, hence the unordered match.
    for (const auto& entry : fs::directory_iterator(kExamples)) {
        built.push_back(entry.path().filename().string());
    }
    std::vector<std::string> listed;
    for (const ExamplePreset& example : ExamplePresets()) {
        listed.push_back(std::string(example.fileName));
    }
    EXPECT_THAT(built, ::testing::UnorderedElementsAreArray(listed)) << "one item each";

    for (const ExamplePreset& example : ExamplePresets()) {
        SCOPED_TRACE(std::string(example.fileName));
        // Starts from defaults for each example, so nothing left by the previous one can pass for
        // a value of this one.
        NewDocument(engine->model);
        ASSERT_TRUE(io::LoadPresetFile(*engine, ExamplePath(example), {}));
        const std::unique_ptr<PresetImage> loaded = Captured(engine->model);
        EXPECT_EQ(loaded->patternMode, fresh->patternMode);
        EXPECT_EQ(loaded->startStep, 0);
        EXPECT_EQ(loaded->endStep, kStepCount - 1);
        EXPECT_THAT(loaded->sendFlags, ::testing::Each(1));
        EXPECT_THAT(loaded->triggerNote, ::testing::ElementsAreArray(fresh->triggerNote));
        int own = 0;
        for (int k = 0; k < kKeyCount; ++k) {
            // A key counts when anything in it differs from the File New key with the same number.
            own += loaded->keys[k] == fresh->keys[k] ? 0 : 1;
        }
        EXPECT_GE(own, 4);
    }
}

// Held with the preset's own settings, each key of an example plays every step that is on,
// from the first bar of 16 steps to the last, at a tempo of 60 to 180 BPM whose step
// length it keeps; and each key's heaviest step fits its step on a 5-pin cable.
TEST_F(ExamplePresetsTest, EveryKeyOfAnExampleSoundsOnEveryBarAtASensibleTempo) {
    const std::unique_ptr<PresetImage> fresh = NewDocument(engine->model);
    for (const ExamplePreset& example : ExamplePresets()) {
        NewDocument(engine->model);
        ASSERT_TRUE(io::LoadPresetFile(*engine, ExamplePath(example), {}));
        const std::unique_ptr<PresetImage> loaded = Captured(engine->model);
        const WireReport wire = AnalyzeWireLoad(engine->model);
        // The per-key results are read further down, so an analysis that was refused ends the test
        // first.
        ASSERT_EQ(wire.refusal, "");
        for (int k = 0; k < kKeyCount; ++k) {
            const PresetKey& key = loaded->keys[k];
            // Keys left at their defaults are not part of the example and need not meet its
            // musical limits.
            if (key == fresh->keys[k]) {
                continue;
            }
            SCOPED_TRACE(std::string(example.fileName) + ", key " + std::to_string(k));
            EXPECT_GE(key.bpm, 60);
            EXPECT_LE(key.bpm, 180);
            EXPECT_EQ(key.msPerStep, MsPerStepFromBpm(key.bpm));
            EXPECT_TRUE(wire.keys[k].fits);
            // Four bars of 16 steps; bar 1 in the loop covers steps 16 to 31. StepOn holds 0 or 1,
            // so the sum is the number of steps that sound.
            for (int bar = 0; bar < kStepCount / 16; ++bar) {
                int on = 0;
                for (int s = 16 * bar; s < 16 * bar + 16; ++s) {
                    on += key.steps[ParamIndex(StepParam::StepOn)][s];
                }
                EXPECT_GT(on, 0) << "bar " << bar + 1;
            }

            // Down at 0 ms, up as the pass ends: one pass of the 64 steps.
            const int64_t pass = int64_t{kStepCount} * key.msPerStep;
            const std::vector<TimedMessage> input{{0, midi::MakeMessage(0x90, k, 100)},
                                                  {pass, midi::MakeMessage(0x80, k, 0)}};
            CollectingSink sink;
            // Rendering runs one millisecond beyond the pass, so that the release at its end lies
            // within the rendered time.
            ASSERT_TRUE(Render(engine->model, input, RenderOptions{}, pass + 1, sink));
            // Audio In, part 0, is expected at the fixed note 45; other parts use the trigger note
            // stored in the preset.
            const int note = key.part == 0 ? 45 : loaded->triggerNote[key.part];
            int notes = 0;
            for (const TimedMessage& sent : sink.messages) {
                // Keeps just the note-ons of the expected note, since the output also carries the
                // parameter messages of the steps.
                notes += midi::MessageStatus(sent.message) == 0x90 &&
                                 midi::MessageData1(sent.message) == note
                             ? 1
                             : 0;
            }
            EXPECT_EQ(notes, NotesOfOnePass(key));
        }
    }
}

TEST(ExampleFolderTest, IsFoundBesideTheInstalledProgramOrBesideTheBuildTreesOne) {
    const TempFolder root;
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "share" / "keytrig" / "examples");
    fs::create_directories(root / "build" / "src" / "app" / "examples");
    fs::create_directories(root / "elsewhere");
    // From the program's folder the path goes up one level and into share/keytrig/examples; for
    // the build tree it is the examples folder right beside the program.
    EXPECT_EQ(FindExampleFolder(Q(root / "usr" / "bin")),
              Q(root / "usr" / "share" / "keytrig" / "examples"));
    EXPECT_EQ(FindExampleFolder(Q(root / "build" / "src" / "app")),
              Q(root / "build" / "src" / "app" / "examples"));
    // Neither place exists here, and the installed layout's path is still returned. Callers
    // therefore get a path that may not exist, and a failure shows when a file is opened.
    EXPECT_EQ(FindExampleFolder(Q(root / "elsewhere")), Q(root / "share" / "keytrig" / "examples"))
        << "where an installed program would have them";
}

class OpenExampleTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Comes after the base SetUp, which provides app, and replaces the folder the application
        // would find for itself.
        app->SetExampleFolder(Q(kExamples));
    }
    QString Caption() const { return frame->windowTitle(); }

    TempFolder folder;
};

TEST_F(OpenExampleTest, TheFileMenuListsTheExamplesAfterOpenWithTheirPrompts) {
    QMenu* file = frame->menuBar()->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    // Guards the fixed indexes below: Open is the second item and the submenu must directly follow
    // it.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[1]->data().toInt(), kFileOpenCommand);
    QMenu* examples = items[2]->menu();
    ASSERT_NE(examples, nullptr);
    EXPECT_EQ(items[2]->text(), "Open &Example");
    frame->CommandAction(kExampleCommands.first);  // fills the submenu
    const QList<QAction*> entries = examples->actions();
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(ExamplePresets().size()));
    for (std::size_t i = 0; i < ExamplePresets().size(); ++i) {
        const ExamplePreset& example = ExamplePresets()[i];
        // Example i has the command id first + i, so the order of ExamplePresets() decides which
        // preset a menu item opens.
        const int id = kExampleCommands.first + static_cast<int>(i);
        EXPECT_EQ(entries[static_cast<qsizetype>(i)]->data().toInt(), id);
        EXPECT_EQ(entries[static_cast<qsizetype>(i)]->text().toStdString(), example.menuText);
        EXPECT_TRUE(entries[static_cast<qsizetype>(i)]->isEnabled());
        // A prompt holds the status text, a line break and a short name; CommandPrompt returns the
        // part before the break. Without a break, find() gives npos and the whole string would
        // match, which is why the next check requires a difference.
        EXPECT_EQ(CommandPrompt(id), example.prompt.substr(0, example.prompt.find('\n')));
        EXPECT_NE(CommandPrompt(id), example.prompt) << "a short name follows";
    }
}

// The example's settings become a new untitled document: nothing remembers the installed
// file, and Save As proposes "Untitled" in the folder last used.
TEST_F(OpenExampleTest, AnExampleOpensAsANewUntitledDocument) {
    const fs::path mine = folder / "mine.preset";
    // Saving makes mine.preset the one recent file and its folder the last used. Opening examples
    // must leave both alone.
    ASSERT_TRUE(app->DoSave(Q(mine)));
    for (std::size_t i = 0; i < ExamplePresets().size(); ++i) {
        SCOPED_TRACE(std::string(ExamplePresets()[i].fileName));
        const ModelSnapshot untouched = TakeSnapshot(app->Engine().model);
        // The expected image comes from loading the example directly. mine.preset is then loaded
        // again and compared with the snapshot, so the model demonstrably holds the user's
        // settings before the command runs, and a match afterwards is the command's doing.
        ASSERT_TRUE(io::LoadPresetFile(app->Engine(), ExamplePath(ExamplePresets()[i]), {}));
        const std::unique_ptr<PresetImage> expected = Captured(app->Engine().model);
        ASSERT_TRUE(io::LoadPresetFile(app->Engine(), mine, {}));
        ASSERT_TRUE(TakeSnapshot(app->Engine().model) == untouched);

        ModalWatcher watcher;
        Trigger(kExampleCommands.first + static_cast<int>(i));
        // With no unsaved edits there is nothing to ask, so the example must open without any
        // dialog.
        EXPECT_TRUE(watcher.seen.empty());
        EXPECT_TRUE(*Captured(app->Engine().model) == *expected);
        EXPECT_EQ(Caption(), ui::ToQString(ExamplePresets()[i].name) + " (example) - Keytrig")
            << "an example's name while it is untitled, with no unsaved edits";
        EXPECT_EQ(app->Document()->PathName(), "");
        EXPECT_EQ(app->RecentFiles().Files(), QStringList{Q(mine)});
        EXPECT_EQ(app->LastFolder().Folder(), Q(folder.path()));
        // Puts the user's settings back in the model for the next round, whose snapshot is taken
        // from them.
        ASSERT_TRUE(io::LoadPresetFile(app->Engine(), mine, {}));
    }

    QStringList proposed;
    ModalWatcher watcher([&](QWidget* modal) {
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            // The proposal is read while the chooser is open, because it is gone by the time
            // Trigger returns.
            proposed = chooser->selectedFiles();
        }
        return false;
    });
    Trigger(kExampleCommands.first);
    Trigger(kFileSaveAsCommand);
    // The proposed file name is built from the example's name, here the first one's, and the
    // folder is that of mine.preset, not the one holding the examples.
    EXPECT_EQ(proposed, QStringList{Q(folder / "Four on the Floor.preset")});
}

TEST_F(OpenExampleTest, AMissingExampleIsReportedAndChangesNothing) {
    const TempFolder empty;
    // The folder exists but holds no presets, so the command is there and fails on reading its
    // file.
    app->SetExampleFolder(Q(empty.path()));
    // File New gives a known caption and model to start from, both of which must survive the
    // failed command.
    Trigger(kFileNewCommand);
    const ModelSnapshot before = TakeSnapshot(app->Engine().model);
    ModalWatcher watcher;
    Trigger(kExampleCommands.first);
    // Exactly one dialog is required before its entry is read.
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
    // The warning must name the full path that was tried, so a user can see which folder was
    // searched.
    EXPECT_THAT(watcher.seen[0].text.toStdString(),
                HasSubstr((empty / std::string(ExamplePresets()[0].fileName)).string()));
    EXPECT_TRUE(TakeSnapshot(app->Engine().model) == before);
    EXPECT_EQ(Caption(), "Untitled - Keytrig");
}

}  // namespace

}  // namespace keytrig::test
