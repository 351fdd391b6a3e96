/*
 * Drives the random generator dialog through its own widgets and checks what it writes into the
 * fixture's key settings. A typical test changes some controls, leaves with OK and then examines
 * the values of every key or step. The dialog keeps its choices between openings, so a test that
 * runs it repeatedly starts each pass from the state the previous one left. Because results are
 * random, the checks rest on ranges, counts and extremes, or on a seed clock under the test's
 * control. The final test calls the drawing function directly, without a dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <functional>
#include <vector>

#include "DialogTestSupport.h"
#include "Wait.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {

class RandomGeneratorDlgTest : public DialogTest {
  protected:
    CRandomGeneratorDlg& Dlg() { return dialogs->RandomGeneratorDlg(); }
    void Open(const std::function<void()>& whileOpen) {
        WhileOpen(kRandomGeneratorCommand, whileOpen);
    }
    // OK is clicked inside the callback, while the dialog is still open and after the settings are
    // made. An empty callback therefore accepts whatever the dialog currently holds.
    void RunWith(const std::function<void()>& settings) {
        Open([&] {
            settings();
            Click(Dlg().Button(kOkId));
        });
    }
    // Part ids come from a table, whereas effect and limit ids are consecutive and need only an
    // offset from the first.
    QAbstractButton* PartBox(int part) { return Dlg().Button(kPartCheckIds[part]); }
    QAbstractButton* EffectBox(int effect) { return Dlg().Button(kFirstEffectCheckId + effect); }
    QComboBox* Limit1(int row) { return Dlg().List(kFirstLimit1ListId + row); }
    QComboBox* Limit2(int row) { return Dlg().List(kFirstLimit2ListId + row); }
    // A click toggles the box, so it is sent only when the state differs. Going through a click
    // also lets the dialog react, for instance by ticking a fallback when the last part is
    // removed.
    void SetBox(QAbstractButton* box, bool checked) {
        if (box->isChecked() != checked) {
            Click(box);
        }
    }
};

// Flattens one parameter into a single list, key after key and step after step, so that algorithms
// can run over all keys at once.
std::vector<int32_t> ValuesOf(const KeySetting (&keys)[kKeyCount], StepParam param) {
    std::vector<int32_t> values;
    for (const auto& key : keys) {
        values.insert(values.end(), std::begin(key.steps[ParamIndex(param)]),
                      std::end(key.steps[ParamIndex(param)]));
    }
    return values;
}

TEST_F(RandomGeneratorDlgTest, FirstOpeningShowsTheDefaults) {
    Open([&] {
        for (int p = 0; p < kPartCount; ++p) {
            EXPECT_TRUE(PartBox(p)->isChecked()) << "part " << p;
        }
        for (int e = 0; e < kEffectTypeCount; ++e) {
            EXPECT_TRUE(EffectBox(e)->isChecked()) << "effect " << e;
        }
        EXPECT_TRUE(Dlg().Button(kFirstStepAlwaysOnId)->isChecked());
        EXPECT_FALSE(Dlg().Button(kAllStepsOnId)->isChecked());
        const struct {
            int row;
            const char* limit1;
            const char* limit2;
        } rows[] = {{0, "20", "300"}, {1, "0", "127"}, {2, "64", "127"},
                    {5, "0", "1"},    {8, "0", "2"},   {16, "0", "127"}};
        for (const auto& r : rows) {
            EXPECT_EQ(Limit1(r.row)->currentText(), r.limit1) << "row " << r.row;
            EXPECT_EQ(Limit2(r.row)->currentText(), r.limit2) << "row " << r.row;
        }
    });
}

TEST_F(RandomGeneratorDlgTest, WithOnePartTickedEveryKeyPlaysThatPart) {
    // The order 10, 0 matters. On the second pass box 0 is ticked before box 10 is unticked, so
    // the selection never becomes empty. With 0 first, unticking it would leave nothing, the
    // dialog would tick part 1 in its place, and that box would still be ticked beside 10 at the
    // end.
    for (const int only : {10, 0}) {
        SCOPED_TRACE(only);
        RunWith([&] {
            for (int p = 0; p < kPartCount; ++p) {
                SetBox(PartBox(p), p == only);
            }
        });
        for (const auto& key : keySettings) {
            ASSERT_EQ(key.part, only);
        }
    }
}

TEST_F(RandomGeneratorDlgTest, UntickingTheLastPartTicksPart1AndTheLastEffectTicksReverb) {
    RunWith([&] {
        for (int p = 0; p < kPartCount; ++p) {
            Click(PartBox(p));  // Part 1 goes early; Slice is the last
        }
        EXPECT_TRUE(PartBox(1)->isChecked());
        EXPECT_EQ(std::count(std::begin(Dlg().allowedParts), std::end(Dlg().allowedParts), 1), 1);
        EXPECT_EQ(Dlg().allowedParts[1], 1);
        // Runs downwards so that effect 0 is the last one left and its own click triggers the
        // fallback.
        for (int e = kEffectTypeCount - 1; e >= 0; --e) {
            Click(EffectBox(e));  // Reverb is the last
        }
        EXPECT_TRUE(EffectBox(0)->isChecked());
        EXPECT_EQ(Dlg().allowedEffects[0], 1);
        // Effect 0 stays ticked while each other effect goes on and off again, so these clicks
        // never empty the selection. The click that follows then meets the fallback a second time.
        for (int e = 1; e < kEffectTypeCount; ++e) {
            Click(EffectBox(e));
            Click(EffectBox(e));
        }
        Click(EffectBox(0));  // the last one again
        EXPECT_TRUE(EffectBox(0)->isChecked());
    });
    for (const auto& key : keySettings) {
        ASSERT_EQ(key.part, 1);
    }
    const auto effects = ValuesOf(keySettings, StepParam::EffectType);
    EXPECT_TRUE(std::all_of(effects.begin(), effects.end(), [](int32_t e) { return e == 0; }));
}

TEST_F(RandomGeneratorDlgTest, EveryValueLiesBetweenTheLimitsInEitherOrder) {
    const struct {
        int row;
        const char* limit1;
        const char* limit2;
        int param;  // -1: the tempo
        int32_t low;
        // Tempo has one value per key rather than one per step, so its cases allow at most two
        // values. Both ends, such as 21 and 22, can then be expected to turn up.
        int32_t high;
    } cases[] = {
        {1, "100", "20", ParamIndex(StepParam::Pitch), 20, 100},
        {1, "20", "100", ParamIndex(StepParam::Pitch), 20, 100},
        {16, "127", "127", ParamIndex(StepParam::AccentLevel), 127, 127},
        {8, "2", "1", ParamIndex(StepParam::MotionSeqType), 1, 2},
        {11, "0", "0", ParamIndex(StepParam::EffectParam1), 0, 0},
        {0, "20", "20", -1, 20, 20},
        {0, "300", "300", -1, 300, 300},
        {0, "22", "21", -1, 21, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ": " << c.limit1 << ", " << c.limit2);
        RunWith([&] {
            ChooseText(Limit1(c.row), c.limit1);
            ChooseText(Limit2(c.row), c.limit2);
        });
        std::vector<int32_t> values;
        if (c.param < 0) {
            for (const auto& key : keySettings) {
                values.push_back(key.bpm);
                ASSERT_EQ(key.msPerStep, MsPerStepFromBpm(key.bpm));
            }
        } else {
            values = ValuesOf(keySettings, static_cast<StepParam>(c.param));
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Demands that the extremes are actually reached, not merely respected, which would expose
        // an excluded end point.
        EXPECT_EQ(*low, c.low);
        EXPECT_EQ(*high, c.high);
    }
    EXPECT_EQ(keySettings[0].msPerStep, MsPerStepFromBpm(keySettings[0].bpm));
}

TEST_F(RandomGeneratorDlgTest, EqualTempoLimitsGiveEveryKeyThatTempoAndStepLength) {
    // A step lasts a quarter of a beat: 60000 / 20 / 4 = 750 ms and 60000 / 300 / 4 = 50 ms.
    for (const auto& [bpm, msPerStep] : {std::pair{"20", 750}, std::pair{"300", 50}}) {
        RunWith([&] {
            ChooseText(Limit1(kLimitBpmRow), bpm);
            ChooseText(Limit2(kLimitBpmRow), bpm);
        });
        for (const auto& key : keySettings) {
            ASSERT_EQ(key.msPerStep, msPerStep) << bpm;
        }
    }
}

TEST_F(RandomGeneratorDlgTest, PatternOptionsShapeTheStepsThatAreOn) {
    const struct {
        bool firstOn;
        bool allOn;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.firstOn << ", all " << c.allOn);
        RunWith([&] {
            SetBox(Dlg().Button(kFirstStepAlwaysOnId), c.firstOn);
            SetBox(Dlg().Button(kAllStepsOnId), c.allOn);
        });
        int firstOn = 0;
        int laterOn = 0;
        for (const auto& key : keySettings) {
            // A step that is on holds 1, so the sum counts the keys whose first step is on.
            firstOn += key.steps[ParamIndex(StepParam::StepOn)][0];
            laterOn += std::count(std::begin(key.steps[ParamIndex(StepParam::StepOn)]) + 1,
                                  std::end(key.steps[ParamIndex(StepParam::StepOn)]), 1);
        }
        const int laterSteps = kKeyCount * (kStepCount - 1);
        if (c.allOn) {
            EXPECT_EQ(laterOn, laterSteps);
        } else {
            EXPECT_GT(laterOn, 0);
            EXPECT_LT(laterOn, laterSteps);
        }
        // Having all steps on includes the first one even when its own box is clear. Only with
        // both boxes clear is the first step left to chance, and then some keys must have it and
        // some not.
        if (c.allOn || c.firstOn) {
            EXPECT_EQ(firstOn, kKeyCount);
        } else {
            EXPECT_GT(firstOn, 0);
            EXPECT_LT(firstOn, kKeyCount);
        }
    }
}

TEST_F(RandomGeneratorDlgTest, OkWhileKeysPlayStopsThemAndSwitchesTheAudioInNoteOff) {
    Select(kIn);
    Select(kOut);
    // Key 0 plays Audio In, whose note stays held between steps.
    std::fill(std::begin(keySettings[0].steps[ParamIndex(StepParam::StepOn)]),
              std::end(keySettings[0].steps[ParamIndex(StepParam::StepOn)]), 1);
    // Short steps make the key reach its held note quickly. The note-on below starts the key, and
    // the wait is needed because playing goes on apart from the test's own flow.
    keySettings[0].msPerStep = 5;
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 0, 100)));
    ASSERT_TRUE(WaitFor([&] { return keySettings[0].heldAudioInNotes == 1; }));
    RunWith([] {});  // the key steps on while the dialog is open
    // Only the keys stop; the engine itself stays active.
    EXPECT_EQ(engineActive, 1);
    ASSERT_TRUE(WaitFor([&] { return keySettings[0].heldAudioInNotes == 0; }));
    // Taken once the held note is released, so any message sent during the following ticks would
    // raise the count.
    const std::size_t written = backend->WrittenCount(1);
    ASSERT_TRUE(LetTicksPass(20));
    EXPECT_EQ(backend->WrittenCount(1), written) << "nothing after the stop";
    const auto all = backend->Written(1);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().message, midi::MakeMessage(0x80, 45, 64)) << "the held note switched off";
    for (const auto& key : keySettings) {
        ASSERT_EQ(key.active, 0);
        ASSERT_EQ(key.heldAudioInNotes, 0);
    }
}

TEST_F(RandomGeneratorDlgTest, TheSameSecondGivesTheSameSettings) {
    std::time_t now = 1'700'000'000;
    // The clock reads the variable by reference, so advancing it later changes the seed without
    // setting the clock again.
    Dlg().SetSeedClock([&] { return now; });
    RunWith([] {});
    const ModelSnapshot first = Snapshot();
    // Overwrites the first result, so the match below can only come from the second run generating
    // the same values again.
    FillVaried(engine->model);
    RunWith([] {});
    EXPECT_EQ(FirstDifference(Snapshot(), first), "");
    ++now;
    RunWith([] {});
    EXPECT_NE(FirstDifference(Snapshot(), first), "");
}

TEST_F(RandomGeneratorDlgTest, CancelKeepsWhatTheLastClickReadAndNothingAfterIt) {
    FillVaried(engine->model);
    const ModelSnapshot before = Snapshot();
    Open([&] {
        ChooseText(Limit1(1), "30");
        Click(PartBox(3));
        // Chosen after the last click that reads the lists. Clicking the part box took in 30 for
        // the first limit, but Cancel does not read 90, so the second limit stays at 127.
        ChooseText(Limit2(1), "90");
        Click(Dlg().Button(kCancelId));
    });
    EXPECT_EQ(FirstDifference(Snapshot(), before), "");
    EXPECT_EQ(Dlg().limit1[1], 30);
    EXPECT_EQ(Dlg().limit2[1], 127);
    EXPECT_EQ(Dlg().allowedParts[3], 0);
    Open([&] {
        EXPECT_EQ(Limit1(1)->currentText(), "30");
        EXPECT_EQ(Limit2(1)->currentText(), "127");
        EXPECT_FALSE(PartBox(3)->isChecked());
    });
}

TEST(DrawInRange, BoundsAreInclusiveInEitherOrder) {
    // A fixed seed makes the draws repeatable with a given C library.
    std::srand(1);
    const struct {
        int32_t modulus, limit1, limit2, low, high;
    } cases[] = {{128, 100, 20, 20, 100},
                 {128, 20, 100, 20, 100},
                 {2, 1, 1, 1, 1},
                 {301, 280, 0, 0, 280},
                 {128, 500, -4, 0, 127}};
    for (const auto& c : cases) {
        // Both start outside the possible results, so the first draw replaces them.
        int32_t low = c.modulus;
        int32_t high = -1;
        // The widest case has 281 values, about 71 draws for each, so missing an end is very
        // unlikely.
        for (int i = 0; i < 20000; ++i) {
            const int32_t x = drawInRange(c.modulus, c.limit1, c.limit2);
            low = std::min(low, x);
            high = std::max(high, x);
        }
        EXPECT_EQ(low, c.low) << c.limit1 << ", " << c.limit2;
        EXPECT_EQ(high, c.high) << c.limit1 << ", " << c.limit2;
    }
}

}  // namespace

}  // namespace keytrig::test
