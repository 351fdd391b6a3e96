#include <gtest/gtest.h>
#include <jack/jack.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedSteps.h"
#include "JackClockSource.h"
#include "JackPeer.h"
#include "JackServer.h"
#include "KeySetups.h"
#include "RecordingCallbacks.h"
#include "Wait.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/tick/LeftOutReport.h"
#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/midi/port/CombinedPorts.h"
#include "keytrig/midi/system/SystemPorts.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace midi;
using clock::MonotonicNowNs;

namespace {

using Names = std::vector<std::string>;

// JACK's ports in its own list: Keytrig's two, then the peer's.
constexpr int kJackOwnIn = 0;
constexpr int kJackOwnOut = 1;
constexpr int kJackPeerOut = 2;  // feeds Keytrig's input
constexpr int kJackPeerIn = 3;   // takes Keytrig's output
// The engine's list: the two virtual devices, then JACK's ports.
constexpr int kVirtualIn = 0;
constexpr int kVirtualOut = 1;
constexpr int InEngineList(int jackPort) {
    return 2 + jackPort;
}
constexpr int kKey = 1;
constexpr int kStepFrames = 50 * JackServer::kSampleRate / 1000;  // 300 BPM
// Two clients convert times through JACK's time estimate, which moves by a few frames
// between its updates and settles again after the server was late; a message stamped with
// its write's time instead of its tick's would be off by hundreds of frames.
constexpr int64_t kFrameSlack = 24;  // 0.5 ms

bool PortsConnectedNow(jack_client_t* client, const std::string& from, const std::string& to) {
    jack_port_t* port = jack_port_by_name(client, from.c_str());
    return port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
}

// Whether the client sees the connection once news of the last change has reached it:
// PipeWire tells other clients of a link made or removed a moment after the call.
bool PortsConnected(jack_client_t* client, const std::string& from, const std::string& to,
                    bool expected = true) {
    WaitFor([&] { return PortsConnectedNow(client, from, to) == expected; });
    return PortsConnectedNow(client, from, to);
}

MidiList BytesOf(const std::vector<JackPeer::Received>& received) {
    MidiList bytes;
    for (const JackPeer::Received& r : received) {
        bytes.push_back(r.bytes);
    }
    return bytes;
}

// Skips the test, saying why, when the server has dropped a period of one of its clients
// since the test's set-up: the MIDI of that period is lost or late on the server's side.
#define SKIP_IF_THE_SERVER_DROPPED_A_PERIOD()                        \
    do {                                                             \
        if (const std::string why = ServerDropped(); !why.empty()) { \
            GTEST_SKIP() << why;                                     \
        }                                                            \
    } while (false)

// Waits (bounded) for `condition`; when it does not come because the server dropped a
// period, skips the test saying so, and otherwise fails it.
#define ASSERT_COMES(condition)                                       \
    do {                                                              \
        if (!WaitFor([&] { return static_cast<bool>(condition); })) { \
            SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();                    \
            FAIL() << "never came: " #condition;                      \
        }                                                             \
    } while (false)

// A JACK server of the test's own, a peer client on it, JACK's ports and two virtual
// devices, not yet initialised.
class JackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->Running()) << server->Problem();
        peer = std::make_unique<JackPeer>("peer");
        ASSERT_TRUE(peer->Ok());
        virtualPorts = std::make_unique<VirtualPorts>(VirtualInAndOut());
        jack = std::make_unique<JackPorts>(sizes);
        WatchPeriods();
    }
    void TearDown() override {
        jack.reset();
        peer.reset();
        server.reset();
    }

    // Under load the server drops periods of a client it finds late or starved (the test
    // servers run without real-time scheduling), and what those carried is lost or late on
    // its side. ServerDropped says which clients it dropped periods of since WatchPeriods
    // (empty: none): Keytrig's (`ours`, by default the test's), the peer and `other`.
    void WatchPeriods() { watchedFrom_ = MissedNow(); }
    std::string ServerDropped() const {
        const MissedPeriods now = MissedNow();
        std::string clients;
        const auto add = [&](const char* client, std::size_t from, std::size_t to) {
            if (to > from) {
                clients +=
                    (clients.empty() ? "" : ", ") + std::to_string(to - from) + " of " + client;
            }
        };
        add("Keytrig's client", watchedFrom_.ours, now.ours);
        add("the peer", watchedFrom_.peer, now.peer);
        add("the other client", watchedFrom_.other, now.other);
        return clients.empty() ? clients
                               : "the server dropped periods under load (" + clients +
                                     "): their MIDI is lost or late on its side";
    }
    const JackPorts* ours = nullptr;
    std::function<std::size_t()> otherMissed;

    JackPorts::Sizes sizes;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackPeer> peer;
    std::unique_ptr<VirtualPorts> virtualPorts;
    std::unique_ptr<JackPorts> jack;

  private:
    struct MissedPeriods {
        std::size_t ours, peer, other;
    };
    MissedPeriods MissedNow() const {
        const JackPorts* keytrig = ours != nullptr ? ours : jack.get();
        return {keytrig != nullptr ? keytrig->MissedCycles() : 0,
                peer != nullptr ? peer->MissedPeriods() : 0, otherMissed ? otherMissed() : 0};
    }
    MissedPeriods watchedFrom_{};
};

TEST_F(JackTest, ListsKeytrigsOwnPortsFirstThenTheOtherClientsMidiPorts) {
    jack->Initialize();
    EXPECT_TRUE(jack->Connected());
    const std::vector<DeviceInfo> expected = {
        {kJackOwnIn, true, "keytrig:midi_in", PortBackend::Jack, true},
        {kJackOwnOut, false, "keytrig:midi_out", PortBackend::Jack, true},
        {kJackPeerOut, true, "peer:out", PortBackend::Jack, false},
        {kJackPeerIn, false, "peer:in", PortBackend::Jack, false},
    };
    EXPECT_EQ(jack->Devices(), expected);
    jack->Terminate();
    EXPECT_TRUE(jack->Connected()) << "a rescan keeps a live client";
}

// What a user gets: PortMidi's devices (none here), then JACK's ports.
TEST_F(JackTest, TheSystemsPortsHaveJacksBesidePortMidis) {
    SystemPorts system;
    system.Ports().Initialize();
    const std::vector<DeviceInfo> devices = system.Ports().Devices();
    Names jackNames;
    for (std::size_t d = 0; d < devices.size(); ++d) {
        EXPECT_EQ(devices[d].id, static_cast<int>(d));
        if (devices[d].backend == PortBackend::Jack) {
            jackNames.push_back(ItemName(devices[d]));
        } else {
            EXPECT_TRUE(jackNames.empty()) << "PortMidi's devices come first";
        }
    }
    EXPECT_EQ(jackNames, (Names{"JACK: keytrig:midi_in", "JACK: keytrig:midi_out", "JACK: peer:out",
                                "JACK: peer:in"}));
    EXPECT_TRUE(system.Jack().Connected());
    system.Ports().Terminate();
}

// PipeWire's libjack still lists a port while it tells of its removal: a listing made at
// the news itself (the window's may run at once) has the port gone all the same, and one
// of that name that comes back is listed again.
TEST_F(JackTest, APortWhoseRemovalIsToldIsNoLongerListed) {
    struct ListingAtEachChange : PortsChangeListener {
        explicit ListingAtEachChange(JackPorts& ports) : jack(ports) {}
        void OnPortsChanged() noexcept override {
            jack.Refresh();
            const std::lock_guard<std::mutex> lock(mutex);
            listings.emplace_back();
            for (const JackPorts::PortItem& item : jack.PortItems()) {
                listings.back().push_back(item.portName);
            }
        }
        std::vector<Names> Listings() {
            const std::lock_guard<std::mutex> lock(mutex);
            return listings;
        }
        JackPorts& jack;
        std::mutex mutex;
        std::vector<Names> listings;
    };
    jack->Initialize();
    ListingAtEachChange listener(*jack);
    jack->SetChangeListener(&listener);
    const std::string port = std::string(jack_get_client_name(peer->Client())) + ":extra_in";
    const auto listed = [&](const Names& names) {
        return std::find(names.begin(), names.end(), port) != names.end();
    };
    for (int round = 0; round < 2; ++round) {
        jack_port_t* extra = jack_port_register(peer->Client(), "extra_in", JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsInput, 0);
        ASSERT_NE(extra, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<Names> listings = listener.Listings();
            return !listings.empty() && listed(listings.back());
        })) << "round "
            << round;
        const std::size_t told = listener.Listings().size();
        ASSERT_EQ(jack_port_unregister(peer->Client(), extra), 0);
        ASSERT_TRUE(WaitFor([&] { return listener.Listings().size() > told; }));
        EXPECT_FALSE(listed(listener.Listings()[told])) << "round " << round;
    }
    jack->SetChangeListener(nullptr);
}

// JACK's ports alone, with Keytrig's output open: the test gives each write its due time.
class JackWriteTest : public JackTest {
  protected:
    void SetUp() override {
        JackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        jack->Initialize();
        const std::vector<DeviceInfo> devices = jack->Devices();
        ASSERT_EQ(devices.size(), 4u);
        out = jack->OpenOutput(devices[kJackOwnOut]);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(peer->Connect("keytrig:midi_out", peer->InPort()));
        WatchPeriods();
    }
    void TearDown() override {
        out.reset();
        JackTest::TearDown();
    }
    void WriteAt(int64_t idealNs, MidiBytes message) { out->Write(message.ToMessage(), idealNs); }
    // A loaded machine (a sanitizer build beside other tests) can stall the dummy server; it
    // then counts frames on from where it stopped, and frames measure real time no more.
    struct RealTimeWatch {
        int64_t startNs;
        std::size_t startPeriods;
    };
    RealTimeWatch WatchRealTime() const { return {MonotonicNowNs(), peer->Periods()}; }
    bool ServerFellBehind(const RealTimeWatch& watch) const {
        const int64_t periodNs =
            JackServer::kPeriodFrames * 1'000'000'000LL / JackServer::kSampleRate;
        const int64_t due = (MonotonicNowNs() - watch.startNs) / periodNs;
        return static_cast<int64_t>(peer->Periods() - watch.startPeriods) + 2 < due;
    }
    // The frame JACK's clock gives the monotonic time, counted from the frame of now:
    // PipeWire's jack_time_to_frames wraps for a time before the current period.
    jack_nframes_t FrameOf(int64_t monotonicNs) const {
        const jack_time_t nowUs = jack_get_time();
        const int64_t sinceNowUs = monotonicNs / 1000 - MonotonicNowNs() / 1000;
        const int64_t frames =
            sinceNowUs * static_cast<int64_t>(JackServer::kSampleRate) / 1'000'000;
        return jack_time_to_frames(peer->Client(), nowUs) + static_cast<jack_nframes_t>(frames);
    }

    std::unique_ptr<MidiOutput> out;
};

// Writes from outside the process callback's ticks (the engine's run inside it) leave at
// their time plus one period and the margin.
TEST_F(JackWriteTest, AWriteFromOutsideTheCycleLeavesAtItsTimePlusAPeriodAndTheMargin) {
    const uint32_t latency = jack->LatencyFrames();
    EXPECT_EQ(latency, JackServer::kPeriodFrames) << "the ticks' latency: one period";
    const int64_t outsideDelay =
        JackServer::kPeriodFrames + kJackLatencyMarginNs * JackServer::kSampleRate / 1'000'000'000;
    jack_port_t* port = jack_port_by_name(peer->Client(), "keytrig:midi_out");
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    EXPECT_EQ(range.min, latency);
    EXPECT_EQ(range.max, latency);

    // Ticks 50 ms apart, given well ahead of their periods, land 2400 frames apart.
    const RealTimeWatch watch = WatchRealTime();
    const int64_t first = MonotonicNowNs() + 30'000'000;
    for (int step = 0; step < 4; ++step) {
        WriteAt(first + step * 50'000'000LL, {0x90, 36 + step, 127});
    }
    ASSERT_COMES(peer->ReceivedCount() >= 4);
    const auto received = peer->Taken();
    EXPECT_EQ(BytesOf(received),
              (MidiList{{0x90, 36, 127}, {0x90, 37, 127}, {0x90, 38, 127}, {0x90, 39, 127}}));
    if (ServerFellBehind(watch)) {
        GTEST_SKIP() << "the server fell behind real time: its frames say nothing of the stamps";
    }
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const int64_t expected = FrameOf(first) + outsideDelay;
    EXPECT_NEAR(static_cast<int64_t>(received[0].frame), expected, kFrameSlack);
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_NEAR(static_cast<int64_t>(received[i].frame - received[i - 1].frame), kStepFrames,
                    kFrameSlack)
            << "step " << i;
    }
}

TEST_F(JackWriteTest, AFullPortBufferCarriesTheRestToLaterPeriodsInOrder) {
    const RealTimeWatch watch = WatchRealTime();
    const int64_t due = MonotonicNowNs() + 30'000'000;
    std::vector<MessageWord> heaviest(kHeaviestTickMessages);
    for (std::size_t i = 0; i < heaviest.size(); ++i) {
        heaviest[i] = MakeMessage(0xB0, static_cast<int>(i % 128), static_cast<int>(i / 128));
    }
    ASSERT_TRUE(out->WriteGroup(heaviest, due));
    ASSERT_COMES(peer->ReceivedCount() >= heaviest.size());
    const auto received = peer->Taken();
    ASSERT_EQ(received.size(), heaviest.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i].bytes, MidiBytes::FromMessage(heaviest[i])) << i;
        if (i > 0) {
            ASSERT_GE(received[i].frame, received[i - 1].frame) << i;
        }
    }
    if (ServerFellBehind(watch)) {
        GTEST_SKIP() << "the server fell behind real time: its frames say nothing of the stamps";
    }
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    EXPECT_NEAR(static_cast<int64_t>(received[0].frame),
                FrameOf(due) + JackServer::kPeriodFrames +
                    kJackLatencyMarginNs * JackServer::kSampleRate / 1'000'000'000,
                kFrameSlack);
    EXPECT_GE(received.back().frame - received.front().frame, JackServer::kPeriodFrames / 2)
        << "one port buffer does not hold the heaviest tick: the rest came later";
}

class JackTinyRingTest : public JackWriteTest {
  protected:
    void SetUp() override {
        sizes = {16, 4};
        JackWriteTest::SetUp();
    }
};

// The engine asks for room before it writes: a full ring refuses a group, and a write that
// still finds no room is dropped, never waited for and never the end of the program.
TEST_F(JackTinyRingTest, AFullOutputRingRefusesAGroupAndDropsAWriteWithoutRoom) {
    const int64_t later = MonotonicNowNs() + 300'000'000;  // nothing is due meanwhile
    for (int i = 0; i < 16; ++i) {
        WriteAt(later, {0xB0, 1, i});
    }
    EXPECT_EQ(out->Room(), 0u);
    const MessageWord one[] = {MakeMessage(0xB0, 1, 16)};
    EXPECT_FALSE(out->WriteGroup(one, later)) << "a group that does not fit is not written";
    WriteAt(later, {0xB0, 1, 17});

    ASSERT_COMES(peer->ReceivedCount() >= 16);
    // Anything more would have been due in the same period: two more of the peer's show it.
    const std::size_t periods = peer->Periods();
    ASSERT_TRUE(WaitFor([&] { return peer->Periods() >= periods + 2; }));
    MidiList expected;
    for (int i = 0; i < 16; ++i) {
        expected.push_back({0xB0, 1, i});
    }
    EXPECT_EQ(BytesOf(peer->Taken()), expected);
    EXPECT_EQ(out->Room(), 16u);
}

// A full input ring leaves out new note-ons (counted), never a key-up (owed per key, and
// read as a note-off once the ring is empty) nor a real-time message.
TEST_F(JackTinyRingTest, AFullInputRingKeepsKeyUpsAndRealTimeAndCountsWhatItLeftOut) {
    std::unique_ptr<MidiInput> in = jack->OpenInput(jack->Devices()[kJackOwnIn], {});
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    const MidiList sent = {{0x90, 60, 100}, {0x90, 61, 100}, {0x90, 62, 100}, {0x90, 63, 100},
                           {0x90, 64, 100}, {0x90, 65, 100}, {0x81, 61, 64},  {0xF8, 0, 0},
                           {0x90, 62, 0},   {0xFA, 0, 0},    {0x80, 64, 64}};
    for (const MidiBytes& message : sent) {
        peer->Send(message);
    }
    ASSERT_TRUE(WaitFor([&] { return peer->SentCount() >= sent.size(); }));
    // The two clients are connected both ways, so JACK hands one of them the other's output
    // a period late: Keytrig has read everything once its callback has run the period after
    // the one sent in. Reading before would make room in the ring.
    const jack_nframes_t sentAt = peer->SentFrame();
    ASSERT_COMES(static_cast<int32_t>(jack->CycleEndFrame() - sentAt) >
                 static_cast<int32_t>(JackServer::kPeriodFrames));
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    MidiList read;
    InputEvent event{};
    while (in->Read(event)) {
        read.push_back(MidiBytes::FromMessage(event.message));
    }
    EXPECT_EQ(read, (MidiList{{0x90, 60, 100},
                              {0x90, 61, 100},
                              {0x90, 62, 100},
                              {0x90, 63, 100},  // the ring's four, then what was kept:
                              {0x80, 62, 0},
                              {0x80, 64, 0},
                              {0x81, 61, 0},  // key-ups by channel and key
                              {0xF8, 0, 0},
                              {0xFA, 0, 0}}));
    EXPECT_EQ(in->LeftOut(), 2u) << "the note-ons of 64 and 65";
}

// The whole engine on the real timer, on the virtual devices with JACK's ports after them.
class JackEngineTest : public JackTest {
  protected:
    void SetUp() override {
        JackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        combined = std::make_unique<CombinedPorts>(
            std::vector<MidiPorts*>{virtualPorts.get(), jack.get()});
        engine = std::make_unique<Engine>(*combined, &callbacks);
        engine->Start();
        PlayEveryStepAt300Bpm(Key(), false);
        WatchPeriods();
    }
    void TearDown() override {
        if (engine != nullptr) {
            engine->Stop();
        }
        engine.reset();
        combined.reset();
        JackTest::TearDown();
    }
    // Chooses the device of this place in the engine's list.
    void Select(int device) {
        ASSERT_LT(static_cast<std::size_t>(device), engine->Devices().size());
        engine->SelectDevice(engine->Devices()[static_cast<std::size_t>(device)]);
    }
    std::string Chosen(bool input) const {
        const DeviceInfo* device = engine->SelectedDevice(input);
        return device != nullptr ? ItemName(*device) : std::string();
    }
    KeySetting& Key() { return engine->model.keySettings[kKey]; }
    MidiSetup& Midi() { return engine->model.midiSetup; }
    MidiList Step() { return PlayedDefaultStep(Key().part); }

    RecordingCallbacks callbacks;
    std::unique_ptr<CombinedPorts> combined;
    std::unique_ptr<Engine> engine;
};

TEST_F(JackEngineTest, TheJackPortsFollowThePortMidiDevicesWhoseNumbersStay) {
    Names names;
    for (const DeviceInfo& device : engine->Devices()) {
        names.push_back(ItemName(device));
    }
    EXPECT_EQ(names, (Names{"Virtual In", "Virtual Out", "JACK: keytrig:midi_in",
                            "JACK: keytrig:midi_out", "JACK: peer:out", "JACK: peer:in"}));
    const std::vector<DeviceInfo>& devices = engine->Devices();
    EXPECT_EQ(devices[kVirtualIn], virtualPorts->Info(kVirtualIn)) << "PortMidi's numbering stays";
    EXPECT_EQ(devices[kVirtualOut], virtualPorts->Info(kVirtualOut));
    const std::vector<DeviceInfo> jackPorts = jack->Devices();
    for (int port = 0; port < 4; ++port) {
        DeviceInfo expected = jackPorts[static_cast<std::size_t>(port)];
        expected.id = InEngineList(port);
        EXPECT_EQ(devices[static_cast<std::size_t>(InEngineList(port))], expected);
    }

    Select(InEngineList(kJackPeerIn));
    EXPECT_EQ(Chosen(false), "JACK: peer:in");
    EXPECT_EQ(Chosen(true), "");
    EXPECT_EQ(Midi().midiOutDevice, InEngineList(kJackPeerIn));
}

// The frames of the first message of each step in what the peer received.
std::vector<jack_nframes_t> StepFrames(const std::vector<JackPeer::Received>& received,
                                       std::size_t stepSize) {
    std::vector<jack_nframes_t> frames;
    for (std::size_t i = 0; i + stepSize <= received.size(); i += stepSize) {
        frames.push_back(received[i].frame);
    }
    return frames;
}

// The ticks run in JACK's cycle on a grid counted in frames: a note-on's first step leaves
// one period after its frame (within a tick, 48 frames), each tick's messages at one
// frame, and the steps exactly 2,400 frames apart, whether the input is JACK's or read off
// the cycle from another backend.
TEST_F(JackEngineTest, TicksInTheCycleMakeStepsExactly2400FramesApartOnePeriodAfterTheInput) {
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    Select(InEngineList(kJackOwnIn));
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(peer->Carries("keytrig:midi_out", peer->InPort()));
    ASSERT_EQ(engine->engineActive, 1);
    EXPECT_EQ(jack->LatencyFrames(), JackServer::kPeriodFrames);
    peer->SetSendOffset(100);
    peer->Send({0x90, kKey, 100});
    const MidiList step = Step();
    ASSERT_COMES(peer->ReceivedCount() >= 4 * step.size());
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const auto received = peer->Taken();
    const std::vector<JackPeer::Received> first(received.begin(), received.begin() + step.size());
    EXPECT_EQ(BytesOf(first), step);
    for (const JackPeer::Received& r : first) {
        EXPECT_EQ(r.frame, first[0].frame) << "a tick's messages share its frame";
    }
    const int64_t latency = static_cast<int64_t>(first[0].frame - peer->SentFrame());
    EXPECT_GE(latency, JackServer::kPeriodFrames);
    EXPECT_LE(latency, JackServer::kPeriodFrames + JackServer::kSampleRate / 1000);
    const std::vector<jack_nframes_t> frames = StepFrames(received, step.size());
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i] - frames[i - 1], static_cast<jack_nframes_t>(kStepFrames)) << i;
    }
    EXPECT_GT(jack->TickingCycles(), 0u);

    engine->Panic();
    Select(kVirtualIn);
    peer->Clear();
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_COMES(peer->ReceivedCount() >= 4 * step.size());
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const std::vector<jack_nframes_t> pumped = StepFrames(peer->Taken(), step.size());
    for (std::size_t i = 1; i < pumped.size(); ++i) {
        EXPECT_EQ(pumped[i] - pumped[i - 1], static_cast<jack_nframes_t>(kStepFrames)) << i;
    }
}

// A server in freewheel cycles as fast as it can: the ticks go with it, on the same grid.
TEST_F(JackEngineTest, InFreewheelTheTicksRunAsFastAsTheServerCycles) {
    if (JackServer::OnPipeWire()) {
        GTEST_SKIP() << "PipeWire's libjack has no freewheel of its own";
    }
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(peer->Carries("keytrig:midi_out", peer->InPort()));
    const MidiList step = Step();
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_COMES(peer->ReceivedCount() >= step.size());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(jack_set_freewheel(peer->Client(), 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(jack_set_freewheel(peer->Client(), 0), 0);
    const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
    ASSERT_COMES(peer->ReceivedCount() >= 20 * step.size());
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const std::vector<jack_nframes_t> frames = StepFrames(peer->Taken(), step.size());
    EXPECT_GT(static_cast<int64_t>(frames.size()), 2 * (realMs / 50 + 1))
        << "more steps than the real time held";
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i] - frames[i - 1], static_cast<jack_nframes_t>(kStepFrames)) << i;
    }
    engine->Hold();  // answered by the cycle again
    engine->Release();
}

// Every key playing its heaviest step, from a virtual input to the peer. Under
// ThreadSanitizer a pass of 128 such keys outlasts a period, and JACK then runs the peer's
// next cycle, which reads the port buffer, beside the late callback: fewer keys there.
#if defined(__SANITIZE_THREAD__)
constexpr int kHeavyKeys = 8;
#else
constexpr int kHeavyKeys = kKeyCount;
#endif
void PlayEveryKey(Engine& engine, VirtualPorts& virtualPorts) {
    for (KeySetting& key : engine.model.keySettings) {
        PlayEveryStepAt300Bpm(key, true);
    }
    for (int key = 0; key < kHeavyKeys; ++key) {
        ASSERT_TRUE(virtualPorts.Feed(0, MakeMessage(0x90, key, 100)));
    }
}

// No cycle comes while the server is stalled: a hold is answered all the same, and the
// engine goes on once the server does.
TEST_F(JackEngineTest, AHoldIsAnsweredWhileTheServerStalls) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a jackd that resumes from a stall runs its clients out of the order "
                    "ThreadSanitizer is told of";
#endif
    if (JackServer::OnPipeWire()) {
        GTEST_SKIP() << "stalls a jackd of the test's own";
    }
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    PlayEveryKey(*engine, *virtualPorts);
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() > 0; }));
    ASSERT_TRUE(server->StallFor(1000));
    engine->Hold();
    EXPECT_EQ(engine->engineActive, 0);
    engine->Release();
    server->WaitForStall();
    const std::size_t before = peer->ReceivedCount();
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() > before; })) << "it plays on";
    engine->Hold();  // answered by the cycle again
    engine->Release();

    // The program can end during a stall: libjack's close, which waits for the server's
    // answer, is not waited for to the end.
    ASSERT_TRUE(server->StallFor(6000));
    engine->Stop();
    engine.reset();
    combined.reset();
    jack.reset();
    EXPECT_TRUE(server->Stalled()) << "the ports were gone before the server ran again";
}

// The server stops for half a second while 16 keys play, as the step after the first ten
// is due: the period that JACK lost is counted (its xrun callback, and the cycle that came
// late) with the steps written into it, which the peer never got, and is told as other
// losses are. The grid goes on as before.
TEST_F(JackEngineTest, APeriodTheServerLostIsCountedWithTheStepsWrittenIntoIt) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a jackd that resumes from a stall runs its clients out of the order "
                    "ThreadSanitizer is told of";
#endif
    if (JackServer::OnPipeWire()) {
        GTEST_SKIP() << "stalls a jackd of the test's own";
    }
    constexpr int kKeys = 16;
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    engine->EditBetweenPasses([&] {
        for (int k = 0; k < kKeys; ++k) {
            PlayEveryStepAt300Bpm(engine->model.keySettings[k], false);
            engine->model.keySettings[k].part = 1;
        }
    });
    for (int k = 0; k < kKeys; ++k) {
        ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, k, 100)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server->StallFor(500));
    server->WaitForStall();
    ASSERT_TRUE(LetTicksPass(500));

    // The steps the peer got, by their trigger notes' frames: 2,400 apart but where lost.
    std::vector<jack_nframes_t> frames;
    for (const JackPeer::Received& r : peer->Taken()) {
        if (r.bytes.status == 0x90 && (frames.empty() || frames.back() != r.frame)) {
            frames.push_back(r.frame);
        }
    }
    uint64_t missing = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const jack_nframes_t gap = frames[i] - frames[i - 1];
        EXPECT_EQ(gap % kStepFrames, 0u) << "the grid goes on: step " << i;
        missing += (gap / kStepFrames - 1) * kKeys;
    }
    const MidiOutput::LostPeriods lost = engine->OutputPeriodsLost();
    EXPECT_GE(lost.periods, 1u) << "the server reported an xrun";
    EXPECT_EQ(lost.steps, missing);
    if (lost.steps > 0) {
        LeftOutReport report;
        EXPECT_EQ(report.Next(*engine), "JACK lost " + std::to_string(lost.periods) +
                                            (lost.periods == 1 ? " period: " : " periods: ") +
                                            std::to_string(lost.steps) +
                                            " steps may not have arrived");
    }
}

// A server that goes away while its cycle runs the ticks of every key: the loss is told,
// and a hold and the engine's stop need no tick.
TEST_F(JackEngineTest, AServerThatStopsDuringTheTicksLeavesHoldAndStopAnswered) {
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    PlayEveryKey(*engine, *virtualPorts);
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() > 0; }));
    peer.reset();
    server->Stop();
    ASSERT_TRUE(WaitFor([&] { return engine->DeviceLost(); }));
    engine->Hold();
    engine->Release();
    EXPECT_EQ(engine->engineActive, 0);
    engine->Stop();
}

// A peer that sends Start and 120 BPM (1,000 frames a pulse) at exact frames: the key at
// 300 BPM steps every 2.4 pulses from the pulse after Start, each at its pulse's frame
// (or between two): the cycle's tick that reads a pulse writes the step at the pulse's own
// frame, so the 1 ms tick adds nothing.
TEST_F(JackEngineTest, FollowsAClockSentAtExactFramesAndStepsOnItsPulses) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "exact frames: under ThreadSanitizer the callbacks outlast their periods";
#endif
    JackClockSource source("clocksource");
    ASSERT_TRUE(source.Ok());
    otherMissed = [&] { return source.MissedPeriods(); };
    constexpr int64_t kFirstPulse = 5'000;
    constexpr int kPulses = 120;
    std::vector<JackClockSource::Planned> plan = {{0, {0x90, kKey, 100}, 3},
                                                  {kFirstPulse - 200, {0xFA, 0, 0}, 1}};
    for (int n = 0; n < kPulses; ++n) {
        plan.push_back({kFirstPulse + 1'000 * n, {0xF8, 0, 0}, 1});
    }
    source.Plan(std::move(plan));
    engine->EditBetweenPasses(
        [&] { engine->model.clockSettings.mode = ClockModeValue(ClockMode::Follow); });
    Select(InEngineList(kJackOwnIn));
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(peer->Carries("keytrig:midi_out", peer->InPort()));
    ASSERT_TRUE(source.ConnectTo("keytrig:midi_in"));
    WatchPeriods();
    source.Arm();
    ASSERT_COMES(source.Done());
    // The last pulse's step leaves a period after it, within a tick.
    const auto lastPulse =
        static_cast<jack_nframes_t>(source.StartFrame() + kFirstPulse + 1'000 * (kPulses - 1));
    ASSERT_COMES(peer->RunPast(lastPulse + 2 * JackServer::kPeriodFrames));
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();

    std::vector<int64_t> steps;  // the frame of each step's first message
    int64_t last = -10'000;
    for (const JackPeer::Received& r : peer->Taken()) {
        if (static_cast<int64_t>(r.frame) - last > 1'000) {
            steps.push_back(r.frame);
        }
        last = r.frame;
    }
    const int64_t origin = source.StartFrame() + kFirstPulse;
    ASSERT_GE(steps.size(), 45u);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const int64_t ideal = origin + static_cast<int64_t>(k) * 2'400;
        EXPECT_NEAR(static_cast<double>(steps[k]), static_cast<double>(ideal), 2.0) << "step " << k;
    }
}

TEST_F(JackEngineTest, EitherSideMayBeJackWithTheOtherOnAVirtualDevice) {
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    Select(InEngineList(kJackOwnIn));
    Select(kVirtualOut);
    peer->Send({0x90, kKey, 100});
    const MidiList step = Step();
    ASSERT_COMES(virtualPorts->WrittenCount(1) >= step.size());
    MidiList written = MessagesOf(virtualPorts->Written(1));
    written.resize(step.size());
    EXPECT_EQ(written, step);

    engine->Panic();
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_COMES(peer->ReceivedCount() >= step.size());
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const auto received = peer->Taken();
    EXPECT_EQ(BytesOf({received.begin(), received.begin() + step.size()}), step);
}

TEST_F(JackEngineTest, ChoicesConnectAndKeepConnectionsMadeFromOutside) {
    ASSERT_TRUE(peer->Connect(peer->OutPort(), "keytrig:midi_in"));
    Select(InEngineList(kJackPeerIn));
    EXPECT_TRUE(PortsConnected(peer->Client(), "keytrig:midi_out", peer->InPort()));
    Select(InEngineList(kJackOwnIn));  // closes and reopens both sides
    Select(kVirtualIn);
    EXPECT_TRUE(PortsConnected(peer->Client(), peer->OutPort(), "keytrig:midi_in"))
        << "a patchbay's connection stays";
    EXPECT_TRUE(PortsConnected(peer->Client(), "keytrig:midi_out", peer->InPort()));

    Select(InEngineList(kJackOwnOut));
    EXPECT_FALSE(PortsConnected(peer->Client(), "keytrig:midi_out", peer->InPort(), false))
        << "another choice undoes the connection the choice made";
    EXPECT_TRUE(PortsConnected(peer->Client(), peer->OutPort(), "keytrig:midi_in"));
}

// Another program's ports that appear and go are listed without a rescan; a chosen one
// that goes away is lost as a device is, and is connected again when it comes back, every
// time: PipeWire's libjack now and then calls the client's shutdown when a port linked to
// it goes, and serves it on, which is no stop of the server.
TEST_F(JackEngineTest, PortsThatComeAndGoAreFollowedAndAChosenOneIsConnectedAgain) {
    constexpr int kRounds = 40;
    const std::string port = std::string(jack_get_client_name(peer->Client())) + ":extra_in";
    const std::string item = "JACK: " + port;
    const auto listed = [&] {
        return std::any_of(engine->Devices().begin(), engine->Devices().end(),
                           [&](const DeviceInfo& d) { return ItemName(d) == item; });
    };
    // As the window does: the devices listed anew at each change JACK tells of (after the
    // `before`th), until the port is listed as expected or no further change is told.
    const auto refreshedUntil = [&](bool expected, int before) {
        for (int seen = before; WaitFor([&] { return callbacks.portsChanged.load() > seen; });) {
            seen = callbacks.portsChanged.load();
            if (!engine->RefreshDevices()) {
                return false;
            }
            if (listed() == expected) {
                return true;
            }
        }
        return false;
    };
    const auto registerPort = [&] {
        const int before = callbacks.portsChanged.load();
        jack_port_t* extra = jack_port_register(peer->Client(), "extra_in", JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsInput, 0);
        EXPECT_TRUE(refreshedUntil(true, before)) << "listed without a rescan";
        return extra;
    };
    jack_port_t* extra = registerPort();
    ASSERT_NE(extra, nullptr);
    const auto found = std::find_if(engine->Devices().begin(), engine->Devices().end(),
                                    [&](const DeviceInfo& d) { return ItemName(d) == item; });
    ASSERT_NE(found, engine->Devices().end()) << "listed without a rescan";
    EXPECT_FALSE(found->input) << "its input takes Keytrig's output";
    Select(kVirtualIn);
    engine->SelectDevice(DeviceInfo(*found));
    EXPECT_EQ(Chosen(false), item);
    ASSERT_EQ(engine->engineActive, 1);

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int before = callbacks.portsChanged.load();
        ASSERT_EQ(jack_port_unregister(peer->Client(), extra), 0);
        ASSERT_TRUE(refreshedUntil(false, before));
        EXPECT_TRUE(engine->DeviceLost());
        EXPECT_EQ(engine->GoneDeviceName(false), item);
        ASSERT_EQ(callbacks.LostTexts().size(), static_cast<std::size_t>(round));
        EXPECT_EQ(callbacks.LostTexts().back().rfind(item + " went away", 0), 0u)
            << callbacks.LostTexts().back();
        ASSERT_TRUE(WaitFor([&] { return engine->engineActive == 0; })) << "nothing more is sent";

        extra = registerPort();
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(Chosen(false), item) << "chosen again by its name";
        EXPECT_FALSE(engine->DeviceLost());
        EXPECT_EQ(engine->engineActive, 1);
        EXPECT_TRUE(PortsConnected(peer->Client(), "keytrig:midi_out", port)) << "connected again";
    }
    EXPECT_TRUE(jack->Connected());
}

// Another client registers more MIDI ports than the menus show: the chosen port is still
// listed and chosen, and the engine goes on sending to it, also when they go again. A port
// is lost only when JACK says it is gone.
TEST_F(JackEngineTest, AChosenPortStaysWhileOtherClientsRegisterForty) {
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_TRUE(WaitFor([&] { return peer->ReceivedCount() > 0; }));
    jack_client_t* crowd = jack_client_open("crowd", JackNoStartServer, nullptr);
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(jack_activate(crowd), 0);
    std::vector<jack_port_t*> ports;
    const int before = callbacks.portsChanged.load();
    for (int p = 0; p < 40; ++p) {
        ports.push_back(jack_port_register(crowd, ("out_" + std::to_string(p)).c_str(),
                                           JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
        ASSERT_NE(ports.back(), nullptr);
    }
    // As the window does on each news of ports: list them anew.
    const auto listed = [&](std::size_t count) {
        return WaitFor(
            [&] { return engine->RefreshDevices() && engine->Devices().size() == count; });
    };
    EXPECT_TRUE(WaitFor([&] { return callbacks.portsChanged.load() > before; }));
    EXPECT_TRUE(listed(2 + 4 + 40)) << "every port is listed";
    EXPECT_FALSE(engine->DeviceLost()) << engine->DeviceLostText();
    EXPECT_EQ(Chosen(false), "JACK: peer:in");
    const std::size_t received = peer->ReceivedCount();
    EXPECT_TRUE(WaitFor([&] { return peer->ReceivedCount() > received; })) << "it plays on";

    jack_client_close(crowd);
    EXPECT_TRUE(listed(2 + 4));
    EXPECT_FALSE(engine->DeviceLost());
    EXPECT_EQ(Chosen(false), "JACK: peer:in");
    EXPECT_EQ(engine->engineActive, 1);
}

TEST_F(JackEngineTest, AServerThatGoesAwayIsReportedAndStopsTheEngineWithoutACrash) {
    Select(kVirtualIn);
    Select(InEngineList(kJackPeerIn));
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_COMES(peer->ReceivedCount() > 0);

    peer.reset();
    server->Stop();
    ASSERT_TRUE(WaitFor([&] { return engine->DeviceLost(); }));
    EXPECT_EQ(callbacks.LostTexts().size(), 1u);
    EXPECT_NE(engine->DeviceLostText().find("The JACK server has shut down"), std::string::npos)
        << engine->DeviceLostText();
    ASSERT_TRUE(WaitFor([&] { return engine->engineActive == 0; }));
    EXPECT_EQ(Key().active, 1) << "the keys keep their state";
    engine->Hold();  // the engine still answers
    engine->Release();
    EXPECT_EQ(engine->engineActive, 0);

    // Choosing the JACK output again without a server tells the user once more and keeps
    // the engine idle; once the server is back, the next choice finds it.
    Select(InEngineList(kJackPeerIn));
    EXPECT_EQ(callbacks.LostTexts().size(), 2u);
    EXPECT_EQ(engine->engineActive, 0);
    ASSERT_TRUE(server->Start());
    Select(InEngineList(kJackOwnOut));
    EXPECT_TRUE(jack->Connected());
    EXPECT_FALSE(engine->DeviceLost());
    EXPECT_EQ(callbacks.LostTexts().size(), 2u);
    EXPECT_EQ(engine->engineActive, 1);
}

TEST_F(JackEngineTest, ARescanFindsAServerThatCameBackAndReopensTheChosenJackPort) {
    Select(kVirtualIn);
    Select(InEngineList(kJackOwnOut));
    ASSERT_EQ(engine->engineActive, 1);
    peer.reset();
    server->Stop();
    ASSERT_TRUE(WaitFor([&] { return engine->DeviceLost(); }));
    ASSERT_TRUE(WaitFor([&] { return engine->engineActive == 0; }));

    ASSERT_TRUE(server->Start());
    const RescanOutcome outcome = engine->Rescan();
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.lostOutput, "");
    EXPECT_TRUE(jack->Connected());
    EXPECT_FALSE(engine->DeviceLost());
    EXPECT_EQ(Midi().midiOutDevice, InEngineList(kJackOwnOut));
    EXPECT_EQ(engine->engineActive, 1);

    // The reopened port sends again, to a client that joined the new server.
    peer = std::make_unique<JackPeer>("peer");
    ASSERT_TRUE(peer->Ok());
    ASSERT_TRUE(peer->Connect("keytrig:midi_out", peer->InPort()));
    WatchPeriods();
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, kKey, 100)));
    ASSERT_COMES(peer->ReceivedCount() >= Step().size());
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    EXPECT_EQ(BytesOf(peer->Taken(0)).front(), Step().front());
}

// Two keys whose steps fall in one tick, on a ring with room for one step: the second key's
// step is left out whole every time, the first key's goes out whole, and the show goes on.
TEST_F(JackEngineTest, AStepWithoutRoomInTheRingIsLeftOutWholeAndTheEngineGoesOn) {
    engine->Stop();
    engine.reset();
    combined.reset();
    jack.reset();  // one client of ours on the server, so the peer's ports keep their places
    const std::size_t stepMessages = PlayedDefaultStep(1).size();
    constexpr std::size_t kRing = 64;  // a power of two, as the ring rounds its size
    ASSERT_TRUE(stepMessages <= kRing && kRing < 2 * stepMessages);
    JackPorts tight({kRing, kJackInputRingSize});
    ours = &tight;
    CombinedPorts tightPorts({virtualPorts.get(), &tight});
    Engine tightEngine(tightPorts);
    tightEngine.Start();
    for (int key : {1, 2}) {
        PlayEveryStepAt300Bpm(tightEngine.model.keySettings[key], false);
        tightEngine.model.keySettings[key].part = key;
    }
    tightEngine.SelectDevice(tightEngine.Devices()[kVirtualIn]);
    tightEngine.SelectDevice(tightEngine.Devices()[InEngineList(kJackPeerIn)]);
    tightEngine.Hold();  // both key-downs are read by one pass
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, 1, 100)));
    ASSERT_TRUE(virtualPorts->Feed(0, MakeMessage(0x90, 2, 100)));
    WatchPeriods();
    tightEngine.Release();

    ASSERT_COMES(peer->ReceivedCount() >= 3 * stepMessages);
    SKIP_IF_THE_SERVER_DROPPED_A_PERIOD();
    const std::vector<JackPeer::Received> received = peer->Taken();
    const MidiList firstThree = BytesOf({received.begin(), received.begin() + 3 * stepMessages});
    EXPECT_EQ(firstThree, PlayedDefaultStep(1) + PlayedDefaultStep(1) + PlayedDefaultStep(1))
        << "key 1's steps whole, nothing of key 2's";
    EXPECT_GE(tightEngine.StepsLeftOut(), 3u);
    EXPECT_EQ(tightEngine.engineActive, 1);
    EXPECT_EQ(tightEngine.model.keySettings[2].active, 1) << "the key left out plays on";
    tightEngine.Stop();
}

// No server: JACK lists nothing, and the engine has the other devices alone.
TEST(JackWithoutServerTest, ListsNoJackPortsAndTheEngineOnlyTheOtherDevices) {
    const char* previous = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("JACK_DEFAULT_SERVER", "keytrig-test-no-such-server", 1);
    VirtualPorts virtualPorts(VirtualInAndOut());
    JackPorts jack;
    CombinedPorts ports({&virtualPorts, &jack});
    Engine engine(ports);
    engine.Start();
    EXPECT_FALSE(jack.Connected());
    EXPECT_TRUE(jack.PortItems().empty());
    EXPECT_TRUE(jack.Devices().empty());
    EXPECT_EQ(engine.Devices(), (std::vector<DeviceInfo>{virtualPorts.Info(kVirtualIn),
                                                         virtualPorts.Info(kVirtualOut)}));
    // A JACK port from a list of before: not a device of the engine's list, refused silently.
    engine.SelectDevice(
        {InEngineList(kJackOwnOut), false, "keytrig:midi_out", PortBackend::Jack, true});
    EXPECT_EQ(engine.model.midiSetup.midiOutDevice, -1);
    engine.Stop();
    previous != nullptr ? setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1)
                        : unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace

}  // namespace keytrig::test
