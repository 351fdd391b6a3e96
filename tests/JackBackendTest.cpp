/*
 * Runs Keytrig's JACK MIDI backend against a real JACK server started for each fixture test, with
 * a peer client that sends to Keytrig and records what it gets back, bytes and frame. The fixtures
 * build on one another: the base makes server, peer, virtual devices and backend; one branch
 * writes to the backend directly with chosen tick times, the other starts the engine and picks
 * devices through menu commands. Backend, menu and engine settings are process-wide, so they are
 * reset on the way in and out, and the engine must stop before what it uses is freed. A last test
 * runs without a server.
 */
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeathOutput.h"
#include "DeviceCommands.h"
#include "DeviceLoss.h"
#include "DeviceRescan.h"
#include "EngineFixture.h"
#include "EngineLifecycle.h"
#include "EngineState.h"
#include "ExpectedSteps.h"
#include "JackMidiBackend.h"
#include "JackPeer.h"
#include "JackServer.h"
#include "KeySettings.h"
#include "KeySetups.h"
#include "MidiSetup.h"
#include "PipeWireJackFaults.h"
#include "RecordingDeviceMenu.h"
#include "Sequencer.h"
#include "TickTime.h"
#include "VirtualMidiBackend.h"
#include "Wait.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

using Item = RecordingDeviceMenu::Item;

// A menu command is a base plus the place in a list, and JACK's items count from a base of their
// own. A JACK port's device id has the same offset from kFirstJackDevice: kJackPeerIn is command
// base + 3 and device base + 3.
constexpr int kVirtualIn = kFirstDeviceCommand + 0;
constexpr int kVirtualOut = kFirstDeviceCommand + 1;
constexpr int kJackOwnIn = kFirstJackCommand + 0;
constexpr int kJackOwnOut = kFirstJackCommand + 1;
constexpr int kJackPeerOut = kFirstJackCommand + 2;  // feeds Keytrig's input
constexpr int kJackPeerIn = kFirstJackCommand + 3;   // takes Keytrig's output
constexpr int kKey = 1;
// A beat at 300 BPM lasts 200 ms and a step a quarter of that, 50 ms; at 48,000 frames a second
// this makes 2,400 frames.
constexpr int kStepFrames = 50 * JackServer::kSampleRate / 1000;  // 300 BPM
// Two clients convert times through JACK's time estimate, which moves by a few frames
// between its updates and settles again after the server was late; a message stamped with
// its write's time instead of its tick's would be off by hundreds of frames.
constexpr int64_t kFrameSlack = 24;  // 0.5 ms

// The observer is a plain function pointer and can carry no state, so the count lives here. It
// outlasts a test, and a test that reads it sets it to 0 first.
std::atomic<int> lossReports{0};
void CountLoss(const char*) {
    lossReports.fetch_add(1);
}

// A port that does not exist counts as not connected, so callers need not tell the two apart.
bool PortsConnected(jack_client_t* client, const std::string& from, const std::string& to) {
    jack_port_t* port = jack_port_by_name(client, from.c_str());
    return port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
}

// Whether the client sees the connection once news of the last change has reached it:
// PipeWire tells other clients of a link made or removed a moment after the call.
bool PortsConnectedOnceSettled(jack_client_t* client, const std::string& from,
                               const std::string& to, bool expected) {
    // The wait's result is dropped on purpose: the last reading decides. When the expected state
    // already holds, the wait ends at once, and the 50 ms pause still lets a late change show up.
    WaitFor([&] { return PortsConnected(client, from, to) == expected; }, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return PortsConnected(client, from, to);
}

// Drops the frames, so that contents and order can be compared apart from timing.
MidiList BytesOf(const std::vector<JackPeer::Received>& received) {
    MidiList bytes;
    for (const JackPeer::Received& r : received) {
        bytes.push_back(r.bytes);
    }
    return bytes;
}

// A JACK server of the test's own, a peer client on it, and the JACK backend beside two
// virtual devices, not yet initialised.
class JackTest : public ::testing::Test {
  protected:
    // A skip or a failed ASSERT leaves this function alone, not the SetUp of a derived fixture
    // that called it. Derived fixtures therefore check IsSkipped() and HasFatalFailure() before
    // they touch the pointers, which may still be null.
    void SetUp() override {
        if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        // JACK clients bring threads along, and a bare fork copies just the calling thread. In
        // this style the child starts the test program afresh and runs the test again up to its
        // death statement, this SetUp included.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ResetGlobalsToProcessStart();
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->Running()) << server->Problem();
        peer = std::make_unique<JackPeer>("peer");
        ASSERT_TRUE(peer->Ok());
        virtualPorts = std::make_unique<VirtualMidiBackend>(VirtualInAndOut());
        // The ring sizes are read here, so a fixture that wants others must set them before it
        // calls this SetUp. The virtual devices come first because the backend is built on them.
        jack = std::make_unique<JackMidiBackend>(*virtualPorts, sizes);
    }
    // Both clients go before the server they are connected to. This also runs after a skipped or
    // failed SetUp, where resetting an empty pointer does nothing. The virtual devices stay until
    // the fixture itself is destroyed, after the backend.
    void TearDown() override {
        jack.reset();
        peer.reset();
        server.reset();
        ResetGlobalsToProcessStart();
    }

    JackMidiBackend::Sizes sizes;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackPeer> peer;
    std::unique_ptr<VirtualMidiBackend> virtualPorts;
    std::unique_ptr<JackMidiBackend> jack;
};

// The backend alone, with its own output open: the test sets each write's tick time.
class JackWriteTest : public JackTest {
  protected:
    void SetUp() override {
        JackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Initialize comes first because it brings the JACK ports into being for the open that
        // follows. The device opened is Keytrig's own output, not the peer's input, so the test
        // makes the connection to the peer itself.
        ASSERT_EQ(jack->Initialize(), pmNoError);
        ASSERT_EQ(jack->OpenOutput(&out, kFirstJackDevice + 1, nullptr, 0, nullptr, nullptr, 0),
                  pmNoError);
        ASSERT_TRUE(peer->Connect("keytrig:midi_out", peer->InPort()));
    }
    // The time goes in through the tick's global ideal time, set just before the write. The
    // event's own timestamp is 0 in every call, so it cannot account for any spacing the peer
    // sees.
    PmError WriteAt(int64_t idealNs, MidiBytes message) {
        SetTickIdealTimeNs(idealNs);
        PmEvent event{message.ToMessage(), 0};
        return jack->Write(out, &event, 1);
    }
    // A loaded machine (a sanitizer build beside other tests) can stall the dummy server; it
    // then counts frames on from where it stopped, and frames measure real time no more.
    struct RealTimeWatch {
        int64_t startNs;
        std::size_t startPeriods;
    };
    RealTimeWatch WatchRealTime() const { return {MonotonicNowNs(), peer->Periods()}; }
    // Compares the periods the peer has counted with those that real time should have held. Two
    // missing periods are allowed for the partial ones at either end: with 10 due, 8 counted still
    // passes and 7 means the server fell behind.
    bool ServerFellBehind(const RealTimeWatch& watch) const {
        const int64_t periodNs =
            JackServer::kPeriodFrames * 1'000'000'000LL / JackServer::kSampleRate;
        const int64_t due = (MonotonicNowNs() - watch.startNs) / periodNs;
        return static_cast<int64_t>(peer->Periods() - watch.startPeriods) + 2 < due;
    }
    // The frame JACK's clock gives the monotonic time, counted from the frame of now:
    // PipeWire's jack_time_to_frames wraps for a time before the current period.
    jack_nframes_t FrameOf(int64_t monotonicNs) const {
        // The two clocks are read one after the other and just a difference of monotonic times is
        // used, so they need not share a zero point. A time 30 ms ahead gives 30,000 us and so
        // 1,440 frames. A negative difference works too, since the unsigned addition wraps back to
        // the earlier frame.
        const jack_time_t nowUs = jack_get_time();
        const int64_t sinceNowUs = monotonicNs / 1000 - MonotonicNowNs() / 1000;
        const int64_t frames =
            sinceNowUs * static_cast<int64_t>(JackServer::kSampleRate) / 1'000'000;
        return jack_time_to_frames(peer->Client(), nowUs) + static_cast<jack_nframes_t>(frames);
    }

    PortMidiStream* out = nullptr;
};

TEST_F(JackWriteTest, EachWriteLeavesAtItsTicksIdealTimePlusTheReportedLatency) {
    const uint32_t latency = jack->LatencyFrames();
    const uint32_t periodNs =
        JackServer::kPeriodFrames * 1'000'000'000ull / JackServer::kSampleRate;
    // The integer division cuts off the fraction of a frame, and the added 1 makes up for it.
    EXPECT_EQ(latency,
              (periodNs + kJackLatencyMarginNs) * JackServer::kSampleRate / 1'000'000'000 + 1)
        << "one period plus the margin, rounded up";
    jack_port_t* port = jack_port_by_name(peer->Client(), "keytrig:midi_out");
    // Asked through the peer's client, so this checks what another program is told. Both ends of
    // the range are equal because the delay is fixed.
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    EXPECT_EQ(range.min, latency);
    EXPECT_EQ(range.max, latency);

    // Ticks 50 ms apart, given well ahead of their periods, land 2400 frames apart.
    const RealTimeWatch watch = WatchRealTime();
    // The 30 ms lead lets all four writes reach the ring before the first is due. The loop does
    // not sleep: the last message is written now for 180 ms ahead, so the spacing can come just
    // from the tick times.
    const int64_t first = MonotonicNowNs() + 30'000'000;
    for (int step = 0; step < 4; ++step) {
        ASSERT_EQ(WriteAt(first + step * 50'000'000LL, {0x90, 36 + step, 127}), pmNoError);
    }
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() >= 4; }));
    const auto received = peer->Taken();
    // Contents and order are checked before the possible skip below, because they hold on a slow
    // machine too; the frames do not.
    EXPECT_EQ(BytesOf(received),
              (MidiList{{0x90, 36, 127}, {0x90, 37, 127}, {0x90, 38, 127}, {0x90, 39, 127}}));
    if (ServerFellBehind(watch)) {
        GTEST_SKIP() << "the server fell behind real time: its frames say nothing of the stamps";
    }
    const int64_t expected = FrameOf(first) + latency;
    EXPECT_NEAR(static_cast<int64_t>(received[0].frame), expected, kFrameSlack);
    // Each gap is measured from the message before, so an offset common to all of them cancels out
    // and the slack applies to single steps.
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_NEAR(static_cast<int64_t>(received[i].frame - received[i - 1].frame), kStepFrames,
                    kFrameSlack)
            << "step " << i;
    }
}

TEST_F(JackWriteTest, AFullPortBufferCarriesTheRestToLaterPeriodsInOrder) {
    const RealTimeWatch watch = WatchRealTime();
    const int64_t due = MonotonicNowNs() + 30'000'000;
    // One due time is set for the whole batch, as for the messages of one tick.
    SetTickIdealTimeNs(due);
    std::vector<PmEvent> heaviest(kHeaviestTickMessages);
    for (std::size_t i = 0; i < heaviest.size(); ++i) {
        // The index is spread over the two data bytes so that a lost or swapped message can be
        // named: number 300 becomes B0 2C 02, from 300 % 128 = 44 and 300 / 128 = 2.
        heaviest[i] = {Pm_Message(0xB0, static_cast<int>(i % 128), static_cast<int>(i / 128)), 0};
    }
    ASSERT_EQ(jack->Write(out, heaviest.data(), static_cast<int32_t>(heaviest.size())), pmNoError);
    // Missing messages are a failure on a plain JACK server but a skip on PipeWire, which may drop
    // them when a period is full. The count that did arrive is reported in both cases.
    if (!WaitFor([&] { return peer->ReceivedCount() >= heaviest.size(); })) {
        if (JackServer::OnPipeWire()) {
            GTEST_SKIP() << kPipeWireDropsFullPeriods << " (" << peer->ReceivedCount() << " of "
                         << heaviest.size() << " arrived)";
        }
        FAIL() << peer->ReceivedCount() << " of " << heaviest.size() << " arrived";
    }
    const auto received = peer->Taken();
    ASSERT_EQ(received.size(), heaviest.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i].bytes, MidiBytes::FromMessage(heaviest[i].message)) << i;
        if (i > 0) {
            ASSERT_GE(received[i].frame, received[i - 1].frame) << i;
        }
    }
    if (ServerFellBehind(watch)) {
        GTEST_SKIP() << "the server fell behind real time: its frames say nothing of the stamps";
    }
    EXPECT_NEAR(static_cast<int64_t>(received[0].frame), FrameOf(due) + jack->LatencyFrames(),
                kFrameSlack);
    // Messages that fit into one period would share the tick's frame and give a spread of 0.
    EXPECT_GE(received.back().frame - received.front().frame, JackServer::kPeriodFrames / 2)
        << "one port buffer does not hold the heaviest tick: the rest came later";
}

class JackTinyRingTest : public JackWriteTest {
  protected:
    void SetUp() override {
        // The first number is the output ring and the second the input ring. They must be set
        // before the base SetUp, which builds the backend with them.
        sizes = {16, 4};
        JackWriteTest::SetUp();
    }
};

TEST_F(JackTinyRingTest, AFullOutputRingFailsTheWriteInsteadOfDroppingSilently) {
    // With a due time a full second away no message leaves the ring during the loop, so writes 0
    // to 15 fill its 16 places exactly and the next one finds none.
    const int64_t later = MonotonicNowNs() + 1'000'000'000;  // nothing is due meanwhile
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(WriteAt(later, {0xB0, 1, i}), pmNoError) << i;
    }
    EXPECT_EQ(WriteAt(later, {0xB0, 1, 16}), pmBufferOverflow);
}

TEST_F(JackTinyRingTest, AFullInputRingIsReportedByThePoll) {
    PortMidiStream* in = nullptr;
    ASSERT_EQ(jack->OpenInput(&in, kFirstJackDevice + 0, nullptr, 0, nullptr, nullptr), pmNoError);
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    // Nothing reads the input, so eight note-ons meet a ring of four. The overflow happens when
    // the peer's messages arrive, some time after Send, which is why the poll is repeated.
    for (int i = 0; i < 8; ++i) {
        peer->Send({0x90, 60 + i, 100});
    }
    ASSERT_TRUE(WaitFor([&] { return jack->Poll(in) == pmBufferOverflow; }));
    jack->Close(in);
}

// The whole engine on the real timer, with the JACK backend installed.
class JackEngineTest : public JackTest {
  protected:
    // Backend and menu are installed before the engine starts, since the start lists the devices
    // and fills the menu. The flag is set once the engine runs, so that TearDown does not stop one
    // that was never started.
    void SetUp() override {
        JackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        SetMidiBackend(jack.get());
        SetDeviceMenu(&menu);
        StartEngine();
        started = true;
        PlayEveryStepAt300Bpm(keySettings[kKey], false);
    }
    // The engine stops first, while backend and menu still exist. Both are then taken out of the
    // globals before the base frees the backend and the fixture its menu.
    void TearDown() override {
        if (started) {
            StopEngine();
        }
        SetDeviceMenu(nullptr);
        SetMidiBackend(nullptr);
        JackTest::TearDown();
    }
    MidiList Step() const { return PlayedDefaultStep(keySettings[kKey].part); }
    // Stops the server and waits for its loss to be reported: a fatal failure, or a skip
    // where PipeWire does not tell the backend.
    void StopServerAndAwaitLossReport() {
        // The peer is a client of this server and goes before it, so callers find peer empty
        // afterwards and must make a new one. The skip and the failure return from this helper
        // alone; callers have to check for both and return themselves.
        peer.reset();
        server->Stop();
        if (WaitFor([] { return DeviceLost(); })) {
            return;
        }
        if (JackServer::OnPipeWire()) {
            GTEST_SKIP() << kPipeWireShutdownUnheard;
        }
        FAIL() << "the server's loss was not reported";
    }

    RecordingDeviceMenu menu;
    bool started = false;
};

TEST_F(JackEngineTest, MenusListTheJackPortsAfterPortMidisDevicesWithIdsOfTheirOwn) {
    // The flag tells whether an item is an input of Keytrig, which turns the peer's own direction
    // round: the port the peer sends from is listed as an input, and the one it receives on as an
    // output.
    const std::vector<Item> expected = {
        {true, "Virtual In", kVirtualIn},
        {false, "Virtual Out", kVirtualOut},
        {true, "JACK: keytrig:midi_in", kJackOwnIn},
        {false, "JACK: keytrig:midi_out", kJackOwnOut},
        {true, "JACK: peer:out", kJackPeerOut},
        {false, "JACK: peer:in", kJackPeerIn},
    };
    EXPECT_EQ(menu.items, expected);
    // JACK's ports are left out of the count, so code that walks the devices from 0 to the count
    // sees the virtual ones at their usual numbers.
    EXPECT_EQ(virtualPorts->CountDevices(), jack->CountDevices()) << "PortMidi's numbering stays";

    SelectDevice(kJackPeerIn);
    EXPECT_EQ(SelectedDeviceName(false), "JACK: peer:in");
    EXPECT_EQ(midiSetup.midiOutDevice, kFirstJackDevice + 3);
    EXPECT_EQ(menu.Checked(), std::vector<int>{kJackPeerIn});
}

TEST_F(JackEngineTest, ANoteOnFromAPeerPlaysTheFirstStepAtOneFrameAfterTheLatency) {
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    // The engine becomes active when it has both sides, so input and output are chosen before the
    // note is sent.
    SelectDevice(kJackOwnIn);
    SelectDevice(kJackPeerIn);
    ASSERT_EQ(engineActive, 1);
    peer->Send({0x90, kKey, 100});
    const MidiList step = Step();
    // Three steps are awaited though just the first is compared in detail, which also shows that
    // one note-on keeps the key stepping.
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() >= 3 * step.size(); }));
    const auto received = peer->Taken();
    const std::vector<JackPeer::Received> first(received.begin(), received.begin() + step.size());
    EXPECT_EQ(BytesOf(first), step);
    for (const JackPeer::Received& r : first) {
        EXPECT_EQ(r.frame, first[0].frame) << "a tick's messages share its frame";
    }
    // This is a lower bound because the input may have to wait for the next tick before it is
    // answered.
    EXPECT_GE(first[0].frame - peer->SentFrame(), jack->LatencyFrames())
        << "never before the input plus the fixed latency";
    EXPECT_GT(jack->LastInputFrame(), 0u);
}

TEST_F(JackEngineTest, EitherSideMayBeJackWithTheOtherOnAVirtualDevice) {
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    SelectDevice(kJackOwnIn);
    SelectDevice(kVirtualOut);
    peer->Send({0x90, kKey, 100});
    const MidiList step = Step();
    // The 1 is the virtual backend's own device number, Virtual Out. The key goes on stepping
    // during the wait, so the record may hold more than one step and is cut to the first.
    ASSERT_TRUE(WaitFor([&] { return virtualPorts->WrittenCount(1) >= step.size(); }));
    MidiList written = MessagesOf(virtualPorts->Written(1));
    written.resize(step.size());
    EXPECT_EQ(written, step);

    // The key is still stepping from the first half, so Panic comes before the sides are swapped
    // and the key is struck again. The peer was not connected to the output until now, so whatever
    // it has received belongs to this half.
    Panic();
    SelectDevice(kVirtualIn);
    SelectDevice(kJackPeerIn);
    ASSERT_TRUE(virtualPorts->Feed(0, Pm_Message(0x90, kKey, 100)));
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() >= step.size(); }));
    const auto received = peer->Taken();
    EXPECT_EQ(BytesOf({received.begin(), received.begin() + step.size()}), step);
}

TEST_F(JackEngineTest, MenuChoicesConnectAndKeepConnectionsMadeFromOutside) {
    // Made by the peer before any menu choice, this connection stands for one drawn in a patchbay.
    // The backend must tell it from those its own choices make.
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    // The expected value steers how long to wait and does not change the answer; the EXPECT around
    // each call judges the state really seen.
    const auto connected = [&](const std::string& from, const std::string& to, bool expected) {
        return PortsConnectedOnceSettled(peer->Client(), from, to, expected);
    };
    SelectDevice(kJackPeerIn);
    EXPECT_TRUE(connected("keytrig:midi_out", peer->InPort(), true));
    SelectDevice(kJackOwnIn);  // closes and reopens both sides
    SelectDevice(kVirtualIn);
    EXPECT_TRUE(connected(peer->OutPort(), "keytrig:midi_in", true))
        << "a patchbay's connection stays";
    EXPECT_TRUE(connected("keytrig:midi_out", peer->InPort(), true));

    // Keytrig's own output is a choice without a partner, so midi_out should end up unconnected
    // while the input side is left alone.
    SelectDevice(kJackOwnOut);
    EXPECT_FALSE(connected("keytrig:midi_out", peer->InPort(), false))
        << "another choice undoes the connection the menu made";
    EXPECT_TRUE(connected(peer->OutPort(), "keytrig:midi_in", true));
}

TEST_F(JackEngineTest, AServerThatGoesAwayIsReportedAndStopsTheEngineWithoutACrash) {
    lossReports = 0;
    SetDeviceLostObserver(&CountLoss);
    SelectDevice(kVirtualIn);
    SelectDevice(kJackPeerIn);
    ASSERT_TRUE(virtualPorts->Feed(0, Pm_Message(0x90, kKey, 100)));
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() > 0; }));

    StopServerAndAwaitLossReport();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(lossReports, 1);
    EXPECT_NE(DeviceLostText().find("The JACK server has shut down"), std::string::npos)
        << DeviceLostText();
    // The loss is reported before the engine has gone idle, so this needs a wait of its own.
    ASSERT_TRUE(WaitFor([] { return engineActive == 0; }));
    EXPECT_EQ(keySettings[kKey].active, 1) << "the keys keep their state";
    HoldEngine();  // the engine still answers
    ReleaseEngine();

    // Choosing the JACK output again without a server tells the user once more and keeps
    // the engine idle; once the server is back, a new scan finds it.
    SelectDevice(kJackPeerIn);
    // The running count is 2: one report for the server's end and one for this failed choice.
    EXPECT_EQ(lossReports, 2);
    EXPECT_EQ(engineActive, 0);
    ASSERT_TRUE(server->Start());
    // The engine is held while the backend is initialised under it, and released once the new
    // connection has been checked.
    HoldEngine();
    ASSERT_EQ(midiBackend().Initialize(), pmNoError);
    EXPECT_TRUE(jack->Connected());
    EXPECT_FALSE(DeviceLost());
    ReleaseEngine();
}

TEST_F(JackEngineTest, ARescanFindsAServerThatCameBackAndReopensTheChosenJackPort) {
    SelectDevice(kVirtualIn);
    // Keytrig's own output keeps its place in the list whether or not the peer is there. The peer
    // is gone by the time of the rescan, so a choice of its port could not be found again.
    SelectDevice(kJackOwnOut);
    ASSERT_EQ(engineActive, 1);
    StopServerAndAwaitLossReport();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(WaitFor([] { return engineActive == 0; }));

    ASSERT_TRUE(server->Start());
    // An empty lostOutput means that the chosen output was found again. The id checked below is
    // the one chosen before the loss.
    const RescanOutcome outcome = RescanDevices();
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.lostOutput, "");
    EXPECT_TRUE(jack->Connected());
    EXPECT_FALSE(DeviceLost());
    EXPECT_EQ(midiSetup.midiOutDevice, kFirstJackDevice + 1);
    EXPECT_EQ(engineActive, 1);

    // The reopened port sends again, to a client that joined the new server.
    peer = std::make_unique<JackPeer>("peer");
    ASSERT_TRUE(peer->Ok());
    // The old connection went with the old server and the chosen port names no partner, so the new
    // peer has to be connected by hand.
    ASSERT_TRUE(peer->Connect("keytrig:midi_out", peer->InPort()));
    ASSERT_TRUE(virtualPorts->Feed(0, Pm_Message(0x90, kKey, 100)));
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() >= Step().size(); }));
    EXPECT_EQ(BytesOf(peer->Taken(0)).front(), Step().front());
}

TEST_F(JackEngineTest, AnOverflowingOutputRingEndsWithTheProgramWideMessage) {
    // A step of 59 messages into a ring of 16 that nothing drains before its period.
    JackMidiBackend tiny(*virtualPorts, {16, 16});
    // The fixture's engine makes way for one on the tiny backend. Clearing the flag keeps TearDown
    // from stopping an engine that this process no longer runs, since the new one is started in
    // the child alone.
    StopEngine();
    started = false;
    SetMidiBackend(&tiny);
    // The statement runs in a child process, whose exit the parent checks. Just the child's stderr
    // is matched, so stdout is sent there first. The wait with a condition that is never true
    // gives the engine five seconds to end the program; if it does not, the statement finishes and
    // the test fails.
    EXPECT_EXIT(
        {
            StdoutToStderr();
            StartEngine();
            SelectDevice(kVirtualIn);
            SelectDevice(kJackOwnOut);
            virtualPorts->Feed(0, Pm_Message(0x90, kKey, 100));
            WaitFor([] { return false; }, std::chrono::seconds(5));
        },
        ::testing::ExitedWithCode(255), "PortMidi: `Buffer overflow'");
}

// No server: the backend is PortMidi's devices alone, as it always was.
TEST(JackWithoutServerTest, ListsOnlyThePortMidiDevicesAndNoJackItems) {
    const NoJackServer noServer;
    // There is no fixture here, so the globals are reset by hand at both ends, and the backend and
    // menu are taken out before these locals are destroyed.
    ResetGlobalsToProcessStart();
    VirtualMidiBackend virtualPorts(VirtualInAndOut());
    JackMidiBackend jack(virtualPorts);
    RecordingDeviceMenu menu;
    SetMidiBackend(&jack);
    SetDeviceMenu(&menu);
    StartEngine();
    EXPECT_FALSE(jack.Connected());
    EXPECT_TRUE(jack.PortItems().empty());
    EXPECT_EQ(menu.items, (std::vector<Item>{{true, "Virtual In", kVirtualIn},
                                             {false, "Virtual Out", kVirtualOut}}));
    EXPECT_EQ(jack.GetDeviceInfo(kFirstJackDevice), nullptr);
    SelectDevice(kJackOwnOut);  // no such item: refused silently
    // The value -1 stands for no output chosen, so the refused command has left the setup as it
    // was.
    EXPECT_EQ(midiSetup.midiOutDevice, -1);
    StopEngine();
    SetDeviceMenu(nullptr);
    // Passing null puts the default backend back in place, and that is the one the next check asks
    // about, not the local one above.
    SetMidiBackend(nullptr);
    EXPECT_NE(ActiveJackBackend(), nullptr) << "the default backend has JACK beside PortMidi";
    ResetGlobalsToProcessStart();
}

}  // namespace

}  // namespace keytrig::test
