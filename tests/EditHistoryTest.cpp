/*
 * Tests undo and redo by capturing the model's stored fields before and after an edit and
 * comparing the captures once each step is undone and redone. An edit is bracketed by Begin and
 * Commit, and further tests check what the history does with the saved mark, the redo stack and
 * its limits on steps and bytes. The later suites look at a key that is already playing: a change
 * of step length must keep it waiting for the same step, whether it comes from the rule itself,
 * from undo and redo, or from a preset load. The last two tables call the two step-timing
 * functions on a bare key, with no engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

constexpr int kStepOn = ParamIndex(StepParam::StepOn);
constexpr int kFilter = ParamIndex(StepParam::Filter);

// Play state such as currentStep and tickCount is not part of the image, so two captures compare
// equal even if keys have played on in between.
std::unique_ptr<PresetImage> Stored(const Model& model) {
    auto image = std::make_unique<PresetImage>();
    CapturePreset(model, *image);
    return image;
}

class EditHistoryTest : public EngineFixture {
  protected:
    // Bound to the engine while the fixture is being constructed, so the base class must have made
    // the engine by then; making it in SetUp would be too late.
    EditHistory history{*engine};

    // Begin has to come before the change, because Commit records the difference from the state at
    // Begin. Commit's result is dropped here: a change that alters nothing leaves no step, and the
    // caller sees that only through UndoName or CanUndo.
    void Record(const std::string& name, const std::function<void()>& change) {
        history.Begin();
        change();
        history.Commit(name);
    }
};

struct ChangeCase {
    const char* name;
    // Takes the model as an argument because the cases are built when the suite is instantiated,
    // before a fixture or its engine exists.
    std::function<void(Model&)> change;
    bool underHold;  // more than one key changes
};

// WithParamInterface adds the parameter to an existing fixture; TestWithParam would bring in a
// second testing::Test base.
class EditHistoryChangeTest : public EditHistoryTest,
                              public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(EditHistoryChangeTest, UndoAndRedoRestoreTheStoredFieldsExactlyAndLandAsTheChangeDid) {
    const ChangeCase& c = GetParam();
    // Set before the first capture, so it belongs to the state that undo must bring back. An undo
    // that clamped values on the way would fail the comparison.
    keySettings[5].steps[kFilter][3] = 999;  // stored out of range: kept as stored
    const std::unique_ptr<PresetImage> before = Stored(engine->model);
    Record(c.name, [&] { c.change(engine->model); });
    const std::unique_ptr<PresetImage> after = Stored(engine->model);
    // Without a difference Commit would record no step, and the checks below would have nothing to
    // undo.
    ASSERT_FALSE(*before == *after);
    ASSERT_EQ(history.UndoName(), c.name);

    // The -1 stands until the callback runs, so a callback that is never called fails both
    // outcomes. Undo calls it while the change is being applied: engineActive reads 0 if the
    // engine is held for a change to several keys, and 1 if one key or a shared setting changes
    // without a hold.
    int activeWhileHeld = -1;
    ASSERT_NE(history.Undo([&] { activeWhileHeld = engineActive; }), nullptr);
    EXPECT_TRUE(*Stored(engine->model) == *before);
    EXPECT_EQ(activeWhileHeld, c.underHold ? 0 : 1);
    // The hold must end with the undo, or the engine would stay silent afterwards.
    EXPECT_EQ(engineActive, 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.RedoName(), c.name);

    ASSERT_NE(history.Redo(), nullptr);
    EXPECT_TRUE(*Stored(engine->model) == *after);
    EXPECT_EQ(history.UndoName(), c.name);
    EXPECT_FALSE(history.CanRedo());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditHistoryChangeTest,
    ::testing::Values(ChangeCase{"Paint Filter, Steps 5\u201312",
                                 [](Model& m) {
                                     // Indices 4 to 11 are the steps the name counts from one as 5
                                     // to 12; they get the values 40 to 110.
                                     for (int s = 4; s < 12; ++s) {
                                         m.keySettings[9].steps[kFilter][s] = s * 10;
                                     }
                                 },
                                 false},
                      ChangeCase{"Tempo, Key 9",
                                 [](Model& m) {
                                     m.keySettings[9].bpm = 180;
                                     m.keySettings[9].msPerStep = MsPerStepFromBpm(180);
                                 },
                                 false},
                      ChangeCase{"Pattern Mode",
                                 [](Model& m) {
                                     m.patternSettings.patternMode =
                                         ModeValue(PatternMode::PlayOnceWhileHeld);
                                 },
                                 false},
                      ChangeCase{"Note Number", [](Model& m) { m.partTable[3].triggerNote = 77; },
                                 false},
                      ChangeCase{"Set All",
                                 [](Model& m) {
                                     for (KeySetting& key : m.keySettings) {
                                         key.part = 4;
                                     }
                                 },
                                 true},
                      ChangeCase{"Random Generator",
                                 [](Model& m) {
                                     // Gives each key values of its own, so a key restored from
                                     // another key's data would show. The modulo keeps the step
                                     // index inside the row however many keys there are.
                                     for (int k = 0; k < kKeyCount; ++k) {
                                         m.keySettings[k].bpm = 20 + k;
                                         m.keySettings[k].msPerStep = MsPerStepFromBpm(20 + k);
                                         m.keySettings[k].steps[kStepOn][k % kStepCount] = 1;
                                     }
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) {
        std::string name = info.param.name;
        name.erase(
            std::remove_if(name.begin(), name.end(),
                           [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
            name.end());
        return name;
    });

TEST_F(EditHistoryTest, UndoLeavesThePlayStateAndBringsTheCurrentStepIntoTheRange) {
    KeySetting& key = keySettings[1];
    std::fill(std::begin(key.steps[kStepOn]), std::end(key.steps[kStepOn]), 1);
    key.msPerStep = 10;
    KeyDown(1);
    Record("End Step", [&] { engine->ChangeStepRange(0, 5); });
    // At 10 ms a step, 35 ticks play the steps due at 0, 10, 20 and 30, so currentStep, the step
    // waited for next, is 4.
    Tick(35);
    ASSERT_EQ(key.currentStep, 4);
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_EQ(patternSettings.endStep, 63);
    EXPECT_EQ(key.active, 1) << "play state is no stored field";
    EXPECT_EQ(key.currentStep, 4) << "inside the range: plays on";
    // Placed by hand outside the range 0 to 5 that Redo is about to restore, instead of ticking
    // that far.
    key.currentStep = 30;
    ASSERT_NE(history.Redo(), nullptr);
    EXPECT_EQ(patternSettings.endStep, 5);
    EXPECT_EQ(key.currentStep, 0) << "outside the range: starts over at the start step";
    EXPECT_EQ(key.tickCount, 0);
}

TEST_F(EditHistoryTest, NothingChangedIsNoStepAndANewStepClearsTheRedoStack) {
    history.Begin();
    EXPECT_FALSE(history.Commit("Nothing"));
    EXPECT_FALSE(history.CanUndo());
    // The Commit above ended its Begin even though it recorded nothing, so this one has no start
    // state to compare with.
    EXPECT_FALSE(history.Commit("Not begun"));

    Record("One", [&] { keySettings[2].part = 3; });
    Record("Two", [&] { keySettings[2].part = 4; });
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_EQ(history.RedoName(), "Two");
    // The part goes 2, 3, 4, back to 3 by undo, then 5. "Two" can no longer be redone from here,
    // and the two undos below lead through 3 to 2.
    Record("Three", [&] { keySettings[2].part = 5; });
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.UndoName(), "Three");
    ASSERT_NE(history.Undo(), nullptr);
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(keySettings[2].part, 2);

    history.Begin();
    // No field changes between Begin and this Commit; the differing document names alone make the
    // step.
    EXPECT_TRUE(history.Commit("Name", ModelChange::Document{u"/a.preset", u"/b.preset"}))
        << "a document that takes another name is a step of its own";
}

TEST_F(EditHistoryTest, TheSavedMarkFollowsUndoAndRedoAndIsLostWithTheStepsDropped) {
    EXPECT_FALSE(history.ChangedSinceSaved());
    Record("One", [&] { keySettings[2].part = 3; });
    EXPECT_TRUE(history.ChangedSinceSaved());
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_FALSE(history.ChangedSinceSaved()) << "undone back to the saved fields";
    ASSERT_NE(history.Redo(), nullptr);
    // The mark now sits after "One", so the undo that follows moves away from the saved state
    // instead of back to it.
    history.MarkSaved();
    EXPECT_FALSE(history.ChangedSinceSaved());
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_TRUE(history.ChangedSinceSaved());
    Record("Two", [&] { keySettings[2].part = 4; });  // the saved step was on the redo stack
    // This returns to the fields before "One", while the mark was set after it. No undo or redo
    // can reach the saved state any more.
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_TRUE(history.ChangedSinceSaved());
    history.Clear();
    EXPECT_TRUE(history.ChangedSinceSaved()) << "forgetting the steps keeps the edits unsaved";
    history.MarkSaved();
    history.Clear();
    EXPECT_FALSE(history.ChangedSinceSaved());

    // The <= records one step more than the history keeps, so the oldest is dropped. Undoing all
    // the rest then stops one change short of the saved fields.
    for (std::size_t i = 0; i <= EditHistory::kMaxSteps; ++i) {
        Record("Step", [&] { keySettings[3].part = (keySettings[3].part + 1) % kPartCount; });
    }
    while (history.Undo() != nullptr) {
    }
    EXPECT_TRUE(history.ChangedSinceSaved()) << "the oldest step, gone, still changed the fields";
}

TEST_F(EditHistoryTest, KeepsTheLastHundredStepsAndSmallStepsStoreOnlyTheirKey) {
    for (int i = 0; i < 130; ++i) {
        KeySetting& key = keySettings[i % kKeyCount];
        // Moving on by one part makes each round a real change; a repeated value would leave no
        // step to count.
        Record("Step " + std::to_string(i), [&] { key.part = (key.part + 1) % kPartCount; });
    }
    EXPECT_EQ(history.Steps(), EditHistory::kMaxSteps);
    EXPECT_EQ(history.UndoName(), "Step 129");
    // The bound allows two copies of a key at up to 5000 bytes for each step, which leaves little
    // room for storing keys that did not change.
    EXPECT_LT(history.Bytes(), EditHistory::kMaxSteps * 2 * 5000) << "one key is about 4.6 kB";
}

TEST_F(EditHistoryTest, WholeImageStepsAreBoundedBy64MegabytesAndTheNewestStays) {
    for (int i = 0; i < 80; ++i) {
        Record("All", [&] {
            for (KeySetting& key : keySettings) {
                key.steps[kFilter][0] = i;
            }
        });
    }
    EXPECT_LE(history.Bytes(), EditHistory::kMaxBytes);
    EXPECT_LT(history.Steps(), 80u);
    // A lower bound as well, so that dropping far more steps than the byte limit asks for also
    // fails.
    EXPECT_GT(history.Steps(), 40u);
    ASSERT_NE(history.Undo(), nullptr);
    // The last round wrote 79, so undoing it must show the 78 of the round before: the newest step
    // survived the dropping.
    EXPECT_EQ(keySettings[0].steps[kFilter][0], 78);
}

// 100 ms steps, every step on; raised to 50 ms at tick 250, while step 3 is 50 ms away.
struct TempoCase {
    const char* name;
    // Must bring key 1 from 100 to 50 ms while it plays. The engine is passed too, for the cases
    // that go through a history or a preset load.
    std::function<void(Engine&, KeySetting&)> raise;
};

class TempoChangeTest : public EngineFixture, public ::testing::WithParamInterface<TempoCase> {
  protected:
    // The ticks, counted from the key-down's pass, at which the key sent a trigger note.
    std::vector<int> NoteOnTicks(int ticks, const std::function<void(int)>& beforeTick) {
        std::vector<int> played;
        for (int t = 0; t < ticks; ++t) {
            // Runs before the pass, so a change made at t = 250 follows 250 finished ticks (0 to
            // 249) and already counts for tick 250.
            beforeTick(t);
            Tick();
            for (const MidiBytes& m : TakeSent()) {
                // The mask drops the channel. A note-on with velocity 0 is a note-off in MIDI, so
                // it is not counted as a played step.
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) {
                    played.push_back(t);
                }
            }
        }
        return played;
    }
};

TEST_P(TempoChangeTest, APlayingKeyGoesOnFromItsCurrentStepAtTheNewLength) {
    KeySetting& key = keySettings[1];
    std::fill(std::begin(key.steps[kStepOn]), std::end(key.steps[kStepOn]), 1);
    key.msPerStep = 100;
    KeyDown(1);
    const std::vector<int> played = NoteOnTicks(400, [&](int t) {
        if (t == 250) {
            GetParam().raise(*engine, key);
        }
    });
    // Half of the step's 100 ms was left: half of the new 50 ms is.
    EXPECT_EQ(played, (std::vector<int>{0, 100, 200, 275, 325, 375}));
}

INSTANTIATE_TEST_SUITE_P(
    Editors, TempoChangeTest,
    ::testing::Values(TempoCase{"Rule",
                                [](Engine&, KeySetting& key) {
                                    // The new length goes into the key first; the rule reads it
                                    // there and is given only the old one. With tickCount 250 and
                                    // step 3 due at 300, 50 of 100 ticks are left, so 25 of 50
                                    // are: the count becomes 150 - 25 = 125 and the step plays at
                                    // tick 275.
                                    key.msPerStep = 50;
                                    KeepCurrentStepAtNewLength(key, 100, 0, 63);
                                }},
                      // The editor's change, undone and done again: each lands at the current step.
                      TempoCase{"UndoAndRedo",
                                [](Engine& engine, KeySetting& key) {
                                    EditHistory history(engine);
                                    // The rescaled tickCount is play state, so the step holds only
                                    // the length. Going back to 100 ms turns 125 into 250 again,
                                    // and redoing gives 125 once more, so the round trip must
                                    // still end at tick 275.
                                    history.Begin();
                                    key.msPerStep = 50;
                                    KeepCurrentStepAtNewLength(key, 100, 0, 63);
                                    ASSERT_TRUE(history.Commit("Tempo"));
                                    ASSERT_NE(history.Undo(), nullptr);
                                    ASSERT_EQ(key.msPerStep, 100);
                                    ASSERT_NE(history.Redo(), nullptr);
                                }},
                      TempoCase{"PresetLoad",
                                [](Engine& engine, KeySetting&) {
                                    std::vector<std::uint8_t> bytes(kPresetBytes);
                                    Model copy;
                                    // The edit is made on a copy, so the playing key keeps its 100
                                    // ms until LoadPreset brings in the new length.
                                    engine.CopyModel(copy);
                                    copy.keySettings[1].msPerStep = 50;
                                    EncodeModel(copy, PresetBytes(bytes.data(), kPresetBytes));
                                    engine.LoadPreset(ConstPresetBytes(bytes.data(), kPresetBytes));
                                }}),
    [](const ::testing::TestParamInfo<TempoCase>& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    int32_t active, tickCount, loopCount, currentStep, oldMs, newMs;
    int32_t expectedTickCount;
};

// Needs no engine: the rule works on a single key and the numbers passed to it.
class StepLengthRuleTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(StepLengthRuleTest, RescalesOnlyAKeyWaitingForItsCurrentStep) {
    const LengthCase& c = GetParam();
    KeySetting key{};
    key.active = c.active;
    key.tickCount = c.tickCount;
    key.loopCount = c.loopCount;
    key.currentStep = c.currentStep;
    key.msPerStep = c.newMs;
    // Steps 0 to 15 make a loop of 16, the factor in the due times below. Only tickCount may move;
    // loop and step stay as they were.
    KeepCurrentStepAtNewLength(key, c.oldMs, 0, 15);
    EXPECT_EQ(key.tickCount, c.expectedTickCount);
    EXPECT_EQ(key.loopCount, c.loopCount);
    EXPECT_EQ(key.currentStep, c.currentStep);
}

// "Faster" has 50 of 100 ticks left, so 25 of 50: 1750 - 25 = 1725. "RightAfterAStep" has 99 left,
// which halves to 49.5 and is rounded up to 50, giving 1700. "BoundaryAlreadyPassed" has nothing
// left and lands on the due time itself, 1750. The remaining cases keep their count: a key that is
// not playing, an unchanged length, a play-once pattern that has ended, the loop limit, and an old
// length of 0, which gives no proportion to scale by.
INSTANTIATE_TEST_SUITE_P(Cases, StepLengthRuleTest,
                         ::testing::Values(
                             // Step 3 of loop 2 is due at (16 * 2 + 3) * 100 = 3500.
                             LengthCase{"Faster", 1, 3450, 2, 3, 100, 50, 35 * 50 - 25},
                             LengthCase{"Slower", 1, 3450, 2, 3, 100, 200, 35 * 200 - 100},
                             LengthCase{"RightAfterAStep", 1, 3401, 2, 3, 100, 50, 35 * 50 - 50},
                             LengthCase{"BoundaryAlreadyPassed", 1, 3600, 2, 3, 100, 50, 35 * 50},
                             LengthCase{"NotPlaying", 0, 3450, 2, 3, 100, 50, 3450},
                             LengthCase{"SameLength", 1, 3450, 2, 3, 100, 100, 3450},
                             LengthCase{"PlayOnceEnded", 1, 1700, 0, 0, 100, 50, 1700},
                             LengthCase{"AtTheLoopLimit", 1, 1, 50'000, 5, 100, 50, 1},
                             LengthCase{"NoLength", 1, 3450, 2, 3, 0, 50, 3450}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return std::string(info.param.name);
                         });

struct DueCase {
    const char* name;
    int32_t active, tickCount, currentStep, mode;
    // The step expected, or -1 when no step counts as the last due one.
    int32_t expected;
};

class LastDueStepTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(LastDueStepTest, IsTheStepBeforeTheCurrentOneWhileTheKeyPlays) {
    const DueCase& c = GetParam();
    KeySetting key{};
    key.active = c.active;
    key.tickCount = c.tickCount;
    key.currentStep = c.currentStep;
    // The range is steps 4 to 11, so a current step of 4 has 11 before it, not 3.
    EXPECT_EQ(LastDueStep(key, 4, 11, c.mode), c.expected);
}

constexpr int32_t kLoop = ModeValue(PatternMode::LoopWhileHeld);
constexpr int32_t kOnce = ModeValue(PatternMode::PlayOnceWhileHeld);

// "WrappedToTheStart" and "PlayOnceEnded" have the same key state and differ only in mode:
// looping, a current step of 4 means 11 was the last one due, while in play-once mode it means the
// pattern is over. A tickCount of 0 also yields -1, since step 4 is then still to come.
INSTANTIATE_TEST_SUITE_P(Cases, LastDueStepTest,
                         ::testing::Values(DueCase{"Playing", 1, 300, 7, kLoop, 6},
                                           DueCase{"WrappedToTheStart", 1, 900, 4, kLoop, 11},
                                           DueCase{"PlayOnceEnded", 1, 900, 4, kOnce, -1},
                                           DueCase{"PlayOnceUnderWay", 1, 300, 7, kOnce, 6},
                                           DueCase{"NotPlaying", 0, 300, 7, kLoop, -1},
                                           DueCase{"NothingDueYet", 1, 0, 4, kLoop, -1},
                                           DueCase{"OutsideTheRange", 1, 300, 40, kLoop, -1}),
                         [](const ::testing::TestParamInfo<DueCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace keytrig::test
