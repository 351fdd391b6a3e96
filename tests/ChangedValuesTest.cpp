#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// One thing the output carried: an NRPN write as (kNrpn, lsb, value), any other message as
// its three bytes. The step preamble is (kNrpn, 107, 0), (kNrpn, 108, 0).
using Sent = std::tuple<int, int, int>;
using SentList = std::vector<Sent>;
constexpr int kNrpn = -1;

SentList Collapse(const MidiList& messages) {
    SentList sent;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MidiBytes& m = messages[i];
        if (m.status == 0xB0 && m.data1 == 99 && i + 2 < messages.size()) {
            sent.emplace_back(kNrpn, messages[i + 1].data2, messages[i + 2].data2);
            i += 2;
        } else {
            sent.emplace_back(m.status, m.data1, m.data2);
        }
    }
    return sent;
}

SentList Preamble() {
    return {{kNrpn, kPreambleLsb1, 0}, {kNrpn, kPreambleLsb2, 0}};
}

SentList Part1Trigger() {
    return {{0x90, 36, 127}, {0x80, 36, 64}};
}

// The preamble, the writes of every ticked parameter of `part` at the default step values
// (EffectSend 0), and the part's trigger, numbered by the rule.
SentList FullDefaultStep(int part) {
    return Collapse(PlayedDefaultStep(part));
}

class ChangedValuesTest : public EngineFixture {
  public:
    using EngineFixture::engine;
    using EngineFixture::keySettings;

    void SetUp() override {
        EngineFixture::SetUp();
        engine->SetSendChangedOnly(true);
    }

    // Plays the key's step as the sequencer does and returns what it sent.
    SentList Play(int key, int step) {
        keySettings[key].currentStep = step;
        PlayStep(*engine, key);
        return Collapse(TakeSent());
    }
    // Takes the engine down as Stop does (no timer runs here to hold it) and starts it
    // again, so its output opens anew. (Choosing a device reopens it under the timer's hold,
    // which these tests do not run.)
    void ReopenOutput() {
        engine->queues.Destroy();
        engine->runtime.midiInStream.reset();
        engine->runtime.midiOutStream.reset();
        ASSERT_TRUE(engine->StartWithoutTimer(kIn, kOut));
        ASSERT_EQ(backend->OpenCount(kOut), 2);
    }
    // The model's own stored fields read back as a preset.
    void LoadItsOwnPreset() {
        std::vector<std::uint8_t> bytes(kPresetBytes);
        const PresetBytes preset(bytes.data(), kPresetBytes);
        engine->SavePreset(preset);
        engine->LoadPreset(preset);
    }
};

struct RuleCase {
    std::string name;
    // Plays what comes first and returns what the step under test sent.
    std::function<SentList(ChangedValuesTest&)> play;
    std::function<SentList()> expected;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

SentList Concat(SentList a, const SentList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<RuleCase> kRuleCases = {
    {"OffSendsEveryValueAgain",
     [](ChangedValuesTest& t) {
         t.engine->SetSendChangedOnly(false);
         t.Play(1, 0);
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"TheFirstStepSendsEverything", [](ChangedValuesTest& t) { return t.Play(1, 0); },
     [] { return FullDefaultStep(1); }},
    {"RepeatedValuesAreLeftOut",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         return t.Play(1, 1);
     },
     [] { return Concat(Preamble(), Part1Trigger()); }},
    {"AChangedValueIsSentAndRemembered",
     [](ChangedValuesTest& t) {
         t.keySettings[1].steps[ParamIndex(StepParam::Level)][1] = 100;
         t.keySettings[1].steps[ParamIndex(StepParam::Level)][2] = 100;
         t.Play(1, 0);
         EXPECT_EQ(t.Play(1, 1), Concat(Concat(Preamble(), {{kNrpn, 1, 100}}), Part1Trigger()));
         return t.Play(1, 2);
     },
     [] { return Concat(Preamble(), Part1Trigger()); }},
    {"SharedNumbersAreOneEntryWhicheverPartWroteThem",
     [](ChangedValuesTest& t) {
         t.keySettings[2].part = 2;
         t.Play(1, 0);
         return t.Play(2, 0);
     },
     [] {
         SentList sent = Preamble();  // Part 2's own numbers only
         for (int p = ParamIndex(StepParam::Pitch); p <= ParamIndex(StepParam::MotionSeqType);
              ++p) {
             sent.emplace_back(kNrpn, NrpnLsbByRule(2, p), kStepParams[p].defaultValue);
         }
         return Concat(sent, {{0x90, 38, 127}, {0x80, 38, 64}});
     }},
    {"ValuesCompareAsTheSevenBitsSent",
     [](ChangedValuesTest& t) {
         t.keySettings[1].steps[ParamIndex(StepParam::Level)][0] = 200;  // goes out as 72
         t.keySettings[1].steps[ParamIndex(StepParam::Level)][1] = 72;
         t.Play(1, 0);
         return t.Play(1, 1);
     },
     [] { return Concat(Preamble(), Part1Trigger()); }},
    {"EffectWritesLeftOutByEffectSendStayRemembered",
     [](ChangedValuesTest& t) {
         for (int s : {0, 2}) {
             t.keySettings[1].steps[ParamIndex(StepParam::EffectSend)][s] = 1;
             t.keySettings[1].steps[ParamIndex(StepParam::EffectType)][s] = 5;
         }
         t.Play(1, 0);
         t.Play(1, 1);  // EffectSend 0: no effect writes, the sampler keeps type 5
         return t.Play(1, 2);
     },
     [] {
         return Concat(Concat(Preamble(), {{kNrpn, 4, 1}}), Part1Trigger());
     }},
    {"AudioInKeepsItsHeldNoteRules",
     [](ChangedValuesTest& t) {
         t.keySettings[0].part = 0;
         const SentList first = t.Play(0, 0);
         EXPECT_EQ(first.back(), Sent(0x90, 45, 127));
         EXPECT_EQ(std::count(first.begin(), first.end(), Sent(kNrpn, 80, 64)), 0) << "no Pitch";
         return t.Play(0, 1);
     },
     [] { return Preamble(); }},
    {"PanicForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.engine->Panic();
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"SwitchingOnForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.engine->SetSendChangedOnly(false);
         t.engine->SetSendChangedOnly(true);
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"OpeningTheOutputForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.ReopenOutput();
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"AnOutputChannelChangeForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.engine->ChangeMidiOutChannel(2);
         t.engine->ChangeMidiOutChannel(1);
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"FileNewForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.engine->NewDocument();
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"APresetLoadForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.LoadItsOwnPreset();
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"AForgetAskedWhileOffIsKept",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         t.engine->SetSendChangedOnly(false);
         t.engine->sentValues.Forget();
         t.engine->SetSendChangedOnly(true);
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
};

class ChangedValuesRuleTest : public ChangedValuesTest,
                              public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ChangedValuesRuleTest, StepSendsExactly) {
    const RuleCase& c = GetParam();
    const SentList sent = c.play(*this);
    EXPECT_EQ(sent, c.expected());
}

INSTANTIATE_TEST_SUITE_P(Rules, ChangedValuesRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return info.param.name; });

// Through the sequencer's own pass: a looping key's second pass sends only the preamble
// and its notes.
TEST_F(ChangedValuesTest, ALoopingKeySendsOnlyThePreambleAndItsNotes) {
    keySettings[1].msPerStep = 1;
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    KeyDown(1);
    Tick(kStepCount);
    EXPECT_EQ(Collapse(TakeSent()).size(), FullDefaultStep(1).size() + 63 * 4);
    Tick(kStepCount);
    EXPECT_EQ(Collapse(TakeSent()).size(), 64u * 4);
}

}  // namespace

}  // namespace keytrig::test
