/*
 * Paints filter steps and changes the step length of key 1 while the timer plays it, mixed with
 * edits of every key that are undone, redone and undone again. Each edit runs between Begin and
 * Commit of the history. At the end everything is undone, and the model must equal the capture
 * taken before the first edit.
 */
#include <gtest/gtest.h>

#include <memory>

#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

using EditWhilePlayingTest = RunningEngineFixture;

// Single-key edits between passes and undo of many keys under a hold, while key 1 plays
// 10 ms steps on the timer: the key goes on playing and the stored fields end as written.
TEST_F(EditWhilePlayingTest, EditsAndUndoLandWhileTheTimerPlays) {
    StartKey1();
    ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    EditHistory history(*engine);
    constexpr int kFilter = ParamIndex(StepParam::Filter);
    auto start = std::make_unique<PresetImage>();
    CapturePreset(engine->model, *start);
    for (int i = 0; i < 90; ++i) {  // within the 100 steps kept
        history.Begin();
        engine->EditBetweenPasses([&] {
            KeySetting& key = keySettings[1];
            // Saved before msPerStep is overwritten, because KeepCurrentStepAtNewLength is given
            // the old length beside a key that already holds the new one.
            const int32_t oldMsPerStep = key.msPerStep;
            key.steps[kFilter][i % kStepCount] = i % 128;
            key.msPerStep = 10 + i % 3;
            KeepCurrentStepAtNewLength(key, oldMsPerStep, patternSettings.startStep,
                                       patternSettings.endStep);
        });
        ASSERT_TRUE(history.Commit("Paint"));
        // True for i = 0, 20, 40, 60 and 80. The last Undo leaves the part shift undone, so the 90
        // Paint edits are what the final loop takes back.
        if (i % 20 == 0) {
            history.Begin();
            engine->EditWithEngineCleared([&] {
                for (KeySetting& key : keySettings) {
                    key.part = (key.part + 1) % kPartCount;
                }
            });
            ASSERT_TRUE(history.Commit("Parts"));
            ASSERT_NE(history.Undo(), nullptr);
            ASSERT_NE(history.Redo(), nullptr);
            ASSERT_NE(history.Undo(), nullptr);
        }
    }
    while (history.CanUndo()) {
        ASSERT_NE(history.Undo(), nullptr);
    }
    auto end = std::make_unique<PresetImage>();
    CapturePreset(engine->model, *end);
    EXPECT_TRUE(*start == *end);
    // Counted after the last undo, so earlier messages cannot satisfy the wait.
    const std::size_t written = backend->WrittenCount(1);
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written; }))
        << "the key still plays";
    EXPECT_EQ(keySettings[1].active, 1);
}

}  // namespace

}  // namespace keytrig::test
