/*
 * Checks that a run of the offline engine gives back the global state it borrowed. The test marks
 * the globals, runs an engine on another backend in an inner block while changing several of them,
 * and looks for the marks after the block. It then resets the globals and checks the values of
 * process start.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "EngineRuntime.h"
#include "EngineState.h"
#include "EngineStateSnapshot.h"
#include "KeySettings.h"
#include "MidiBackend.h"
#include "MidiSetup.h"
#include "SamplerMessages.h"
#include "SentValueMemory.h"
#include "Sequencer.h"
#include "VirtualMidiBackend.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// Only its address matters: it is the mark that repaintHook must hold again after the run.
void NoRepaint() {}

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
    SetMidiBackend(&backend);
    // Channels count from 1 but status bytes from 0: input channel 4 gives note-off 0x80 + 3 =
    // 0x83, and output channel 5 gives note-on 0x90 + 4 = 0x94. ExpectMarked checks the channels
    // through these bytes.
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
    // Compared by address, so the very same backend object must be in place again.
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
// every field back; the reset for tests then returns to the state at process start.
TEST(EngineStateSnapshotTest, AnEngineRunPutsEveryFieldBackAndTheResetClearsThem) {
    ResetGlobalsToProcessStart();
    SetDefaultSettings();
    // Declared outside the inner block, because the globals refer to it again once the engine
    // there is gone.
    VirtualMidiBackend marked({{"Marked", false}});
    MarkEveryField(marked);
    {
        VirtualMidiBackend backend({{"In", true}, {"Out", false}});
        // Declared after its backend, so it is destroyed first, while the backend still exists.
        OfflineEngine engine(backend);
        ASSERT_TRUE(engine.Running());
        // These values differ from the marks, for example start step 0 against 7, so ExpectMarked
        // fails if the run's values stay.
        SetRepaintHook(nullptr);
        SetSendChangedOnly(false);
        SetMidiOutChannel(1);
        patternSettings.startStep = 0;
        ASSERT_TRUE(backend.Feed(OfflineEngine::kIn, Pm_Message(0x93, 0, 100)));
        for (int t = 0; t < 200; ++t) {
            SequencerTick(0, nullptr);
        }
        // Shows that the run really played; an idle engine would prove little about restoring.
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
    EXPECT_EQ(engineRuntime.backend.load(), nullptr);
    EXPECT_EQ(midiSetup.midiInChannel, 1);
    // Channel 1 adds 0 to the control change status 0xB0.
    EXPECT_EQ(midiSetup.outControlStatus, 0xB0);
    EXPECT_EQ(midiSetup.midiInDevice, -1);
    EXPECT_EQ(midiSetup.outputOpen, 0);
    SetDefaultSettings();
}

}  // namespace

}  // namespace keytrig::test
