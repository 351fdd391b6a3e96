#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/engine/offline/EngineStateSnapshot.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

void NoRepaint() {}
void IgnoreLoss(const char*) {}

// Every part of the state an engine run changes, set to values no default has.
void MarkEveryField(VirtualMidiBackend& backend) {
    engineRuntime.repaintHook = &NoRepaint;
    engineRuntime.sequencerKeyIndex = 77;
    engineRuntime.inputEventsRead = 5;
    engineRuntime.messagesSent = 6;
    engineRuntime.audioInSoundingNote[3] = 50;
    engineRuntime.deviceSelectBusy = 1;
    engineRuntime.lostDevices[1] = "Lost In";
    SetSendChangedOnly(true);
    SetTickIdealTimeNs(123);
    ReportDeviceLost("Marked loss");
    SetDeviceLostObserver(&IgnoreLoss);
    SetMidiBackend(&backend);
    SetMidiInChannel(4);
    SetMidiOutChannel(5);
    midiSetup.midiInDevice = 2;
    midiSetup.outputOpen = 1;
    patternSettings.patternMode = ModeValue(PatternMode::PlayOnceWhileHeld);
    patternSettings.startStep = 7;
    keySettings[3].active = 1;
    keySettings[3].heldAudioInNotes = 1;
    keySettings[3].currentStep = 9;
}

void ExpectMarked(const VirtualMidiBackend& backend) {
    EXPECT_EQ(engineRuntime.repaintHook.load(), &NoRepaint);
    EXPECT_EQ(engineRuntime.sequencerKeyIndex, 77);
    EXPECT_EQ(InputEventsRead(), 5u);
    EXPECT_EQ(MessagesSent(), 6u);
    EXPECT_EQ(engineRuntime.audioInSoundingNote[3], 50);
    EXPECT_EQ(engineRuntime.deviceSelectBusy, 1);
    EXPECT_EQ(engineRuntime.lostDevices[1], "Lost In");
    EXPECT_TRUE(SendChangedOnly());
    EXPECT_EQ(TickIdealTimeNs(), 123);
    EXPECT_EQ(DeviceLostText(), "Marked loss");
    EXPECT_EQ(engineRuntime.deviceLostObserver.load(), &IgnoreLoss);
    EXPECT_EQ(&midiBackend(), &backend);
    EXPECT_EQ(midiSetup.outNoteOnStatus, 0x94);
    EXPECT_EQ(midiSetup.inNoteOffStatus, 0x83);
    EXPECT_EQ(midiSetup.midiInDevice, 2);
    EXPECT_EQ(midiSetup.outputOpen, 1);
    EXPECT_EQ(patternSettings.patternMode, ModeValue(PatternMode::PlayOnceWhileHeld));
    EXPECT_EQ(patternSettings.startStep, 7);
    EXPECT_EQ(keySettings[3].active, 1);
    EXPECT_EQ(keySettings[3].heldAudioInNotes, 1);
    EXPECT_EQ(keySettings[3].currentStep, 9);
}

// An engine run on borrowed state (here an offline engine that plays and is stopped) puts
// every field back; the reset for tests then returns to the state at process start. The
// live device's loss does not silence the run's virtual devices.
TEST(EngineStateSnapshotTest, AnEngineRunPutsEveryFieldBackAndTheResetClearsThem) {
    ResetGlobalsToProcessStart();
    SetDefaultSettings();
    VirtualMidiBackend marked({{"Marked", false}});
    MarkEveryField(marked);
    {
        VirtualMidiBackend backend({{"In", true}, {"Out", false}});
        OfflineEngine engine(backend);
        ASSERT_TRUE(engine.Running());
        EXPECT_FALSE(DeviceLost());
        SetRepaintHook(nullptr);
        SetSendChangedOnly(false);
        SetMidiOutChannel(1);
        patternSettings.startStep = 0;
        ASSERT_TRUE(backend.Feed(OfflineEngine::kIn, Pm_Message(0x93, 0, 100)));
        for (int t = 0; t < 200; ++t) {
            SequencerTick(0, nullptr);
        }
        ASSERT_GT(backend.WrittenCount(OfflineEngine::kOut), 0u);
        Panic();
    }
    ExpectMarked(marked);
    EXPECT_EQ(engineActive, 0);

    ResetGlobalsToProcessStart();
    EXPECT_EQ(engineRuntime.repaintHook.load(), nullptr);
    EXPECT_EQ(InputEventsRead(), 0u);
    EXPECT_EQ(engineRuntime.audioInSoundingNote[3], 0);
    EXPECT_EQ(engineRuntime.deviceSelectBusy, 0);
    EXPECT_TRUE(engineRuntime.lostDevices[1].empty());
    EXPECT_FALSE(SendChangedOnly());
    EXPECT_EQ(engineRuntime.tickIdealTimeNs.load(), 0);
    EXPECT_FALSE(DeviceLost());
    EXPECT_EQ(engineRuntime.deviceLostObserver.load(), nullptr);
    EXPECT_EQ(engineRuntime.backend.load(), nullptr);
    EXPECT_EQ(midiSetup.midiInChannel, 1);
    EXPECT_EQ(midiSetup.outControlStatus, 0xB0);
    EXPECT_EQ(midiSetup.midiInDevice, -1);
    EXPECT_EQ(midiSetup.outputOpen, 0);
    SetDefaultSettings();
}

// A device lost during the run is a live device's (the run's own are virtual): that report
// stands over the loss the run took away.
TEST(EngineStateSnapshotTest, ALossReportedDuringTheRunStandsOverTheOneTakenAway) {
    ResetGlobalsToProcessStart();
    ReportDeviceLost("Before");
    {
        const EngineStateSnapshot saved;
        EXPECT_FALSE(DeviceLost());
        ReportDeviceLost("During");
    }
    EXPECT_EQ(DeviceLostText(), "During");
    ResetGlobalsToProcessStart();
}

}  // namespace

}  // namespace keytrig::test
