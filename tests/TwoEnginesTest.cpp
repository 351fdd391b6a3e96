#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "ModelState.h"
#include "RecordingCallbacks.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// A second engine beside the fixture's, on ports of its own, at the model's defaults.
struct OtherEngine {
    OtherEngine() { SetDefaultSettings(engine.model); }

    midi::VirtualPorts ports{VirtualInAndOut()};
    RecordingCallbacks callbacks;
    Engine engine{ports, &callbacks};
};

// Every part of an engine's state that a run changes, set to values no default has.
void MarkEveryField(Engine& engine) {
    EngineRuntime& runtime = engine.runtime;
    runtime.sequencerKeyIndex = 77;
    runtime.tickIdealTimeNs = 123;
    runtime.inputEventsRead = 5;
    runtime.messagesSent = 6;
    runtime.audioInSoundingNote[3] = 50;
    runtime.deviceSelectBusy = 1;
    runtime.engineHeld = 1;
    runtime.lostDevices[1] = "Lost In";
    engine.SetSendChangedOnly(true);
    engine.OnDeviceLost("Marked loss");
    MidiSetup& midiSetup = engine.model.midiSetup;
    SetMidiInChannel(midiSetup, 4);
    SetMidiOutChannel(midiSetup, 5);
    midiSetup.midiInDevice = 2;
    PatternSettings& patternSettings = engine.model.patternSettings;
    patternSettings.patternMode = ModeValue(PatternMode::PlayOnceWhileHeld);
    patternSettings.startStep = 7;
    KeySetting& key = engine.model.keySettings[3];
    key.active = 1;
    key.heldAudioInNotes = 1;
    key.currentStep = 9;
}

void ExpectMarked(const Engine& engine) {
    const EngineRuntime& runtime = engine.runtime;
    EXPECT_EQ(runtime.sequencerKeyIndex, 77);
    EXPECT_EQ(runtime.tickIdealTimeNs, 123);
    EXPECT_EQ(engine.InputEventsRead(), 5u);
    EXPECT_EQ(engine.MessagesSent(), 6u);
    EXPECT_EQ(runtime.audioInSoundingNote[3], 50);
    EXPECT_EQ(runtime.deviceSelectBusy, 1);
    EXPECT_EQ(runtime.engineHeld, 1);
    EXPECT_EQ(runtime.lostDevices[1], "Lost In");
    EXPECT_TRUE(engine.SendChangedOnly());
    EXPECT_EQ(engine.DeviceLostText(), "Marked loss");
    const MidiSetup& midiSetup = engine.model.midiSetup;
    EXPECT_EQ(midiSetup.outNoteOnStatus, 0x94);
    EXPECT_EQ(midiSetup.inNoteOffStatus, 0x83);
    EXPECT_EQ(midiSetup.midiInDevice, 2);
    EXPECT_EQ(midiSetup.outputOpen, 0);
    EXPECT_EQ(engine.engineActive, 0);
    EXPECT_EQ(engine.model.patternSettings.patternMode, ModeValue(PatternMode::PlayOnceWhileHeld));
    EXPECT_EQ(engine.model.patternSettings.startStep, 7);
    const KeySetting& key = engine.model.keySettings[3];
    EXPECT_EQ(key.active, 1);
    EXPECT_EQ(key.heldAudioInNotes, 1);
    EXPECT_EQ(key.currentStep, 9);
}

// The stored fields of an engine's model read back as a preset, as File Open reads one.
void LoadItsOwnPreset(Engine& engine) {
    std::vector<std::uint8_t> bytes(kPresetBytes);
    const PresetBytes preset(bytes.data(), kPresetBytes);
    engine.SavePreset(preset);
    engine.LoadPreset(preset);
}

using TwoEnginesTest = EngineFixture;

// One engine plays, edits, forgets, starts anew and loses its device; another one beside it
// keeps every field as it was, and its ports and callbacks hear nothing. The other engine's
// lost device does not silence the one that plays.
TEST_F(TwoEnginesTest, AnEnginesRunLeavesEveryFieldOfAnotherAlone) {
    const auto other = std::make_unique<OtherEngine>();
    MarkEveryField(other->engine);
    const ModelSnapshot otherModel = TakeSnapshot(other->engine.model);
    RecordingCallbacks callbacks;
    engine->SetCallbacks(&callbacks);

    engine->SetSendChangedOnly(true);
    engine->ChangeMidiInChannel(4);
    engine->ChangeMidiOutChannel(5);
    Feed(0x93, 0, 100);
    Feed(0x93, 3, 100);
    Tick(200);
    EXPECT_FALSE(TakeSent().empty());
    engine->Panic();
    Tick();
    engine->ChangeStepRange(7, 20);
    engine->NewDocument();
    LoadItsOwnPreset(*engine);
    engine->SetSendChangedOnly(false);
    engine->OnDeviceLost("This one's loss");
    EXPECT_EQ(callbacks.repaints, 3) << "two notes and the Panic";
    EXPECT_EQ(engine->DeviceLostText(), "This one's loss");

    ExpectMarked(other->engine);
    EXPECT_EQ(FirstDifference(TakeSnapshot(other->engine.model), otherModel), "");
    EXPECT_EQ(other->ports.OpenCount(kIn) + other->ports.OpenCount(kOut), 0);
    EXPECT_EQ(other->ports.WrittenCount(kOut), 0u);
    EXPECT_EQ(other->callbacks.repaints, 0);
    EXPECT_EQ(other->callbacks.LostTexts(), std::vector<std::string>{"Marked loss"});
    engine->SetCallbacks(nullptr);
}

// With "Send Changed Values Only" on in both, each leaves out only what it sent itself:
// the other engine's step (another part) and its forgets (at its start, Panic) do not
// reach it.
TEST_F(TwoEnginesTest, EachEngineRemembersOnlyTheValuesItSent) {
    const auto other = std::make_unique<OtherEngine>();
    ASSERT_TRUE(other->engine.StartWithoutTimer(kIn, kOut));
    engine->SetSendChangedOnly(true);
    other->engine.SetSendChangedOnly(true);
    auto otherSent = [&, taken = std::size_t{0}]() mutable {
        const MidiList sent = MessagesOf(other->ports.Written(kOut, taken));
        taken += sent.size();
        return sent;
    };

    PlayStep(*engine, 1);
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
    PlayStep(other->engine, 2);
    EXPECT_EQ(otherSent(), PlayedDefaultStep(2)) << "its own memory is empty";
    PlayStep(*engine, 1);
    EXPECT_EQ(TakeSent(), Preamble() + Trigger(36));
    PlayStep(other->engine, 2);
    EXPECT_EQ(otherSent(), Preamble() + Trigger(38));
    engine->Panic();
    PlayStep(other->engine, 2);
    EXPECT_EQ(otherSent(), Preamble() + Trigger(38)) << "the other engine's Panic";
    PlayStep(*engine, 1);
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
}

// A render of a copy of the playing engine's model sends what it sends from a copy taken
// before any key played, and leaves the live engine alone: its keys, its output, its
// settings and its memory of the values it sent (among them Part 2's, which the render
// never sends), so its next steps send only what changed.
TEST_F(TwoEnginesTest, ARenderBesideAPlayingEngineLeavesItAndIsLeftAlone) {
    engine->SetSendChangedOnly(true);
    engine->ChangeMidiOutChannel(3);
    for (const int k : {1, 2}) {
        keySettings[k].msPerStep = 10;
        for (int s = 0; s < kStepCount; ++s) {
            keySettings[k].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
    }
    const std::vector<TimedMessage> performance = {{0, midi::MakeMessage(0x90, 1, 100)},
                                                   {35, midi::MakeMessage(0x90, 0, 100)},
                                                   {95, midi::MakeMessage(0x80, 1, 0)}};
    RenderOptions options;
    options.changedOnly = true;
    const auto render = [&](const Model& model) {
        CollectingSink sink;
        const Result<RenderSummary> summary = Render(model, performance, options, 200, sink);
        EXPECT_TRUE(summary) << summary.error();
        return sink.messages;
    };
    const auto stoppedCopy = std::make_unique<Model>();
    engine->CopyModel(*stoppedCopy);
    const std::vector<TimedMessage> fromStopped = render(*stoppedCopy);
    ASSERT_FALSE(fromStopped.empty());

    KeyDown(0);
    KeyDown(1);
    KeyDown(2);
    Tick(15);  // keys 1 and 2 played their steps at ticks 0 and 10
    TakeSent();
    const ModelSnapshot before = TakeSnapshot(engine->model);
    const std::size_t written = backend->WrittenCount(kOut);
    const auto playingCopy = std::make_unique<Model>();
    engine->CopyModel(*playingCopy);

    EXPECT_EQ(render(*playingCopy), fromStopped);
    EXPECT_EQ(FirstDifference(TakeSnapshot(engine->model), before), "");
    EXPECT_EQ(backend->WrittenCount(kOut), written);
    EXPECT_TRUE(engine->SendChangedOnly());
    EXPECT_EQ(midiSetup.outNoteOnStatus, 0x92);
    EXPECT_EQ(engineActive, 1);
    Tick(10);  // the steps at tick 20
    EXPECT_EQ(TakeSent(), Preamble(3) + Trigger(36, 3) + Preamble(3) + Trigger(38, 3));
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 1);
}

}  // namespace

}  // namespace keytrig::test
