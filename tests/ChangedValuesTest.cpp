#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/model/KeySettings.h"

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
// (EffectSend 0), and the part's trigger.
SentList FullDefaultStep(int part) {
    SentList sent = Preamble();
    for (int p = 0; p < kSoundParamCount; ++p) {
        if ((p == ParamIndex(StepParam::Pitch) && part == 0) ||
            p == ParamIndex(StepParam::EffectType) || p == ParamIndex(StepParam::EffectParam1) ||
            p == ParamIndex(StepParam::EffectParam2)) {
            continue;
        }
        sent.emplace_back(kNrpn, partTable[part].nrpnLsb[p], keySettings[1].steps[p][0]);
    }
    const int note = partTable[part].triggerNote;
    sent.emplace_back(0x90, note, 127);
    sent.emplace_back(0x80, note, 64);
    return sent;
}

class ChangedValuesTest : public EngineFixture {
  public:
    void SetUp() override {
        EngineFixture::SetUp();
        SetSendChangedOnly(true);
    }

    // Plays the key's step as the sequencer does and returns what it sent.
    SentList Play(int key, int step) {
        keySettings[key].currentStep = step;
        PlayStep(key);
        return Collapse(TakeSent());
    }
    void ReopenOutput() {
        engine.reset();
        engine = std::make_unique<OfflineEngine>(*backend);
        taken = backend->WrittenCount(kOut);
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
         SetSendChangedOnly(false);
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
         keySettings[1].steps[ParamIndex(StepParam::Level)][1] = 100;
         keySettings[1].steps[ParamIndex(StepParam::Level)][2] = 100;
         t.Play(1, 0);
         EXPECT_EQ(t.Play(1, 1), Concat(Concat(Preamble(), {{kNrpn, 1, 100}}), Part1Trigger()));
         return t.Play(1, 2);
     },
     [] { return Concat(Preamble(), Part1Trigger()); }},
    {"SharedNumbersAreOneEntryWhicheverPartWroteThem",
     [](ChangedValuesTest& t) {
         keySettings[2].part = 2;
         t.Play(1, 0);
         return t.Play(2, 0);
     },
     [] {
         SentList sent = Preamble();
         for (int p = ParamIndex(StepParam::Pitch); p <= ParamIndex(StepParam::MotionSeqType);
              ++p) {
             sent.emplace_back(kNrpn, partTable[2].nrpnLsb[p], keySettings[2].steps[p][0]);
         }
         return Concat(sent, {{0x90, 38, 127}, {0x80, 38, 64}});
     }},
    {"ValuesCompareAsTheSevenBitsSent",
     [](ChangedValuesTest& t) {
         keySettings[1].steps[ParamIndex(StepParam::Level)][0] = 200;  // goes out as 72
         keySettings[1].steps[ParamIndex(StepParam::Level)][1] = 72;
         t.Play(1, 0);
         return t.Play(1, 1);
     },
     [] { return Concat(Preamble(), Part1Trigger()); }},
    {"EffectWritesLeftOutByEffectSendStayRemembered",
     [](ChangedValuesTest& t) {
         for (int s : {0, 2}) {
             keySettings[1].steps[ParamIndex(StepParam::EffectSend)][s] = 1;
             keySettings[1].steps[ParamIndex(StepParam::EffectType)][s] = 5;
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
         keySettings[0].part = 0;
         const SentList first = t.Play(0, 0);
         EXPECT_EQ(first.back(), Sent(0x90, 45, 127));
         EXPECT_EQ(std::count(first.begin(), first.end(), Sent(kNrpn, 80, 64)), 0) << "no Pitch";
         return t.Play(0, 1);
     },
     [] { return Preamble(); }},
    {"PanicForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         Panic();
         return t.Play(1, 1);
     },
     [] { return FullDefaultStep(1); }},
    {"SwitchingOnForgets",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         SetSendChangedOnly(false);
         SetSendChangedOnly(true);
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
    {"AForgetAskedWhileOffIsKept",
     [](ChangedValuesTest& t) {
         t.Play(1, 0);
         SetSendChangedOnly(false);
         ForgetSentValues();
         SetSendChangedOnly(true);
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
