#include "keytrig/midi/jack/JackPorts.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "keytrig/midi/jack/JackBufferOrder.h"

namespace keytrig::midi {

namespace {
constexpr int64_t kNsPerUs = 1000;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// libjack prints why a client could not open; without a server that is the normal case
// and no error of the program's.
void Silent(const char*) {}

// Why a server that is there refused the client, from the status of jack_client_open;
// empty when no server answered at all (none runs), which is no problem of ours.
std::string JoinFailure(jack_status_t status) {
    struct Reason {
        int bit;
        const char* words;
    };
    static constexpr Reason kReasons[] = {
        {JackVersionError, "its protocol differs from this libjack's"},
        {JackShmFailure, "its shared memory could not be reached"},
        {JackServerError,
         "it answered with an error (its log says why, often \"Cannot open client\")"},
        {JackInitFailure, "the client could not be made ready"},
        {JackNameNotUnique, "no free client name was left"},
        {JackInvalidOption, "it refused the client's options"},
        {JackClientZombie, "it gave the client up"},
    };
    std::string why;
    for (const Reason& reason : kReasons) {
        if ((status & reason.bit) != 0) {
            why += (why.empty() ? "" : ", ") + std::string(reason.words);
        }
    }
    return why.empty() ? why : "the JACK server could not be joined: " + why;
}

// libjack's close waits for the server's answer, which a stalled server (SIGSTOP) never
// gives: the close gets this long, so that the program can always end, and is otherwise
// left to finish, or not, on a thread of its own. The client's context goes once the close
// has joined libjack's threads, which may call in until then.
constexpr std::chrono::milliseconds kJackCloseWait{2000};

void CloseWithin(jack_client_t* client, std::unique_ptr<JackClientContext> context,
                 std::chrono::milliseconds limit) {
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([client, closed, owned = std::move(context)]() mutable {
        jack_client_close(client);
        owned.reset();
        closed->set_value();
    }).detach();
    done.wait_for(limit);
}

// What reaches the engine: channel messages, system common messages and real-time bytes;
// system exclusive does not.
bool Passes(const jack_midi_event_t& event) {
    if (event.size == 0 || event.size > 3) {
        return false;
    }
    const int status = event.buffer[0];
    return status >= 0x80 && status != 0xF0 && status != 0xF7 &&
           static_cast<std::size_t>(MessageLength(status)) <= event.size;
}

// Holds a callback inside its client's context; the ports are nullptr once the context
// is retired.
class InsideCallback {
  public:
    explicit InsideCallback(void* context) : context_(*static_cast<JackClientContext*>(context)) {
        context_.inside.fetch_add(1);
        ports_ = context_.retired.load() ? nullptr : context_.ports;
    }
    ~InsideCallback() { context_.inside.fetch_sub(1); }
    InsideCallback(const InsideCallback&) = delete;
    InsideCallback& operator=(const InsideCallback&) = delete;
    JackPorts* Ports() const { return ports_; }

  private:
    JackClientContext& context_;
    JackPorts* ports_;
};
}  // namespace

class JackInput final : public MidiInput {
  public:
    explicit JackInput(JackPorts& ports) : ports_(ports) {}
    // The port stays registered and connected: closing only stops the traffic.
    ~JackInput() override { ports_.in_.open.store(false, std::memory_order_release); }

    bool Read(InputEvent& event) override {
        JackPorts::InEvent in{};
        const JackPorts::InEvent* front = ports_.inRing_.Peek();
        if (front != nullptr && ports_.inTick_.load(std::memory_order_relaxed) &&
            static_cast<int32_t>(front->frame - ports_.readLimitFrame_) > 0) {
            return false;  // it belongs to a later tick of the callback's grid
        }
        if (!ports_.inRing_.Take(in) && !ports_.TakeKept(in)) {
            return false;
        }
        event = {in.message, in.timeNs};
        ports_.lastInputFrame_.store(in.frame, std::memory_order_relaxed);
        return true;
    }

    uint64_t LeftOut() const override {
        return ports_.inputLeftOut_.load(std::memory_order_relaxed);
    }
    uint64_t ClockPulsesLeftOut() const override {
        return ports_.pulsesLeftOut_.load(std::memory_order_relaxed);
    }
    void ReadOnToCycleEnd() override {
        if (ports_.inTick_.load(std::memory_order_relaxed)) {
            ports_.readLimitFrame_ = ports_.cycleLastFrame_;
        }
    }

  private:
    JackPorts& ports_;
};

class JackOutput final : public MidiOutput {
  public:
    explicit JackOutput(JackPorts& ports) : ports_(ports) {}
    ~JackOutput() override {
        ports_.DriveTicks(nullptr);
        ports_.out_.open.store(false, std::memory_order_release);
    }

    void Write(MessageWord message, int64_t dueNs) override {
        if (Gone()) {
            return;  // the loss is reported once, elsewhere; nothing is sent any more
        }
        // The engine asks for room first; a message that still finds none is dropped,
        // never waited for.
        ports_.outRing_.Push(ports_.DueEvent(dueNs, message));
    }

    std::size_t Room() const override {
        return Gone() ? ports_.outRing_.Capacity() : ports_.outRing_.Room();
    }

    bool WriteGroup(std::span<const MessageWord> messages, int64_t dueNs) override {
        if (Gone()) {
            return true;
        }
        if (ports_.outRing_.Room() < messages.size()) {
            return false;
        }
        bool first = true;
        for (const MessageWord message : messages) {
            JackPorts::OutEvent event = ports_.DueEvent(dueNs, message);
            event.stepStart = first;
            first = false;
            ports_.outRing_.Push(event);
        }
        return true;
    }

    LostPeriods PeriodsLost() const override {
        return {ports_.periodsLost_.load(std::memory_order_relaxed),
                ports_.stepsMaybeLost_.load(std::memory_order_relaxed)};
    }

    bool DriveTicks(CycleTicks* ticks) override {
        ports_.DriveTicks(ticks);
        return true;
    }

  private:
    bool Gone() const {
        return ports_.client_ == nullptr || ports_.serverGone_.load(std::memory_order_acquire);
    }

    JackPorts& ports_;
};

// libjack's callbacks, with the client's context as their argument.
struct JackCallbacks {
    static int OnProcess(jack_nframes_t frames, void* context) noexcept;
    static void OnShutdown(jack_status_t code, const char* reason, void* context) noexcept;
    // PipeWire's libjack calls only this one.
    static void OnPlainShutdown(void* context) noexcept;
    static void ConfirmShutdown(void* context) noexcept;
    // Any client's port appeared, went or was renamed: on JACK's notification thread.
    static void OnPortRegistration(jack_port_id_t port, int registered, void* context) noexcept;
    static void OnPortRename(jack_port_id_t port, const char* oldName, const char* newName,
                             void* context) noexcept;
    static int OnBufferSize(jack_nframes_t frames, void* context) noexcept;
    static void OnLatency(jack_latency_callback_mode_t mode, void* context) noexcept;
    static void OnFreewheel(int starting, void* context) noexcept;
    static int OnXrun(void* context) noexcept;
};

JackPorts::JackPorts() : JackPorts(Sizes{}) {}

JackPorts::JackPorts(Sizes sizes)
    : outRing_(sizes.outputRing), inRing_(sizes.inputRing), realTimeRing_(kJackRealTimeRingSize) {}

JackPorts::~JackPorts() {
    CloseClient();
}

bool JackPorts::Connected() const {
    return client_ != nullptr && !serverGone_.load(std::memory_order_acquire);
}

std::string JackPorts::ClientName() const {
    return client_ != nullptr ? jack_get_client_name(client_) : "";
}

// A listener that is taken away is no longer called once this returns: a report under
// way on a JACK thread is waited out.
void JackPorts::SetLossListener(DeviceLossListener* listener) {
    lossListener_.store(listener, std::memory_order_seq_cst);
    WaitOutReports();
}

void JackPorts::SetChangeListener(PortsChangeListener* listener) {
    changeListener_.store(listener, std::memory_order_seq_cst);
    WaitOutReports();
}

void JackPorts::WaitOutReports() const {
    while (reporting_.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
}

void JackPorts::ReportChange() noexcept {
    reporting_.fetch_add(1, std::memory_order_seq_cst);
    if (PortsChangeListener* listener = changeListener_.load(std::memory_order_seq_cst)) {
        listener->OnPortsChanged();
    }
    reporting_.fetch_sub(1, std::memory_order_seq_cst);
}

void JackPorts::Refresh() {
    if (Connected()) {
        ListPorts();
    }
}

void JackPorts::ReportLoss(const char* text) noexcept {
    reporting_.fetch_add(1, std::memory_order_seq_cst);
    if (DeviceLossListener* listener = lossListener_.load(std::memory_order_seq_cst)) {
        listener->OnDeviceLost(text);
    }
    reporting_.fetch_sub(1, std::memory_order_seq_cst);
}

void JackPorts::OpenClient() {
    if (client_ != nullptr && serverGone_.load(std::memory_order_acquire)) {
        CloseClient();
    }
    if (client_ != nullptr) {
        return;
    }
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kJackClientName, JackNoStartServer, &status);
    problem_ = client == nullptr ? JoinFailure(status) : std::string();
    if (client == nullptr) {
        return;
    }
    in_.port =
        jack_port_register(client, kJackInPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_.port =
        jack_port_register(client, kJackOutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (in_.port == nullptr || out_.port == nullptr) {
        jack_client_close(client);
        in_.port = out_.port = nullptr;
        return;
    }
    client_ = client;
    serverGone_.store(false, std::memory_order_release);
    const char* version = jack_get_version_string();
    bytesPerPeriod_ = version != nullptr && std::strstr(version, "PipeWire") != nullptr
                          ? kPipeWireBytesPerPeriod
                          : SIZE_MAX;
    jackClockOffsetUs_ = static_cast<int64_t>(jack_get_time()) - MonotonicNs() / kNsPerUs;
    outRing_.Clear();  // no reader runs yet
    lastCycleEntered_ = 0;
    xrunsTaken_ = xrunsReported_.load();
    xrunSearch_ = quietCycles_ = 0;
    UpdateLatency();
    context_ = std::make_unique<JackClientContext>();
    context_->ports = this;
    jack_set_process_callback(client_, &JackCallbacks::OnProcess, context_.get());
    jack_on_info_shutdown(client_, &JackCallbacks::OnShutdown, context_.get());
    jack_on_shutdown(client_, &JackCallbacks::OnPlainShutdown, context_.get());
    jack_set_port_registration_callback(client_, &JackCallbacks::OnPortRegistration,
                                        context_.get());
    jack_set_port_rename_callback(client_, &JackCallbacks::OnPortRename, context_.get());
    jack_set_buffer_size_callback(client_, &JackCallbacks::OnBufferSize, context_.get());
    jack_set_latency_callback(client_, &JackCallbacks::OnLatency, context_.get());
    jack_set_freewheel_callback(client_, &JackCallbacks::OnFreewheel, context_.get());
    jack_set_xrun_callback(client_, &JackCallbacks::OnXrun, context_.get());
    if (jack_activate(client_) != 0) {
        CloseClient();
        return;
    }
    jack_recompute_total_latencies(client_);
}

void JackPorts::CloseClient() {
    if (client_ == nullptr) {
        return;
    }
    // A client whose server went away is dropped, not closed: libjack's close of it
    // crashes once a server of the same name runs again, and the server that held its
    // resources is gone anyway.
    RetireContext();
    if (!serverGone_.load(std::memory_order_acquire)) {
        CloseWithin(client_, std::move(context_), kJackCloseWait);
    } else if (context_ != nullptr) {
        droppedContexts_.push_back(std::move(context_));
    }
    client_ = nullptr;
    in_.port = out_.port = nullptr;
    in_.open.store(false);
    out_.open.store(false);
    in_.connectedTo.clear();
    out_.connectedTo.clear();
    latencyFrames_.store(0, std::memory_order_relaxed);
}

// After this no callback of the open client touches the ports: one running now has
// finished (callbacks never wait, so this is short) and later ones return at once.
void JackPorts::RetireContext() {
    if (context_ == nullptr) {
        return;
    }
    context_->retired.store(true);
    while (context_->inside.load() != 0) {
        std::this_thread::yield();
    }
}

void JackPorts::ListPorts() {
    items_.clear();
    if (!Connected()) {
        return;
    }
    const std::string own = ClientName() + ":";
    items_.push_back({own + kJackInPortName, true, true});
    items_.push_back({own + kJackOutPortName, false, true});
    // Another client's output feeds Keytrig's input, and its input takes Keytrig's output.
    for (const bool input : {true, false}) {
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            input ? JackPortIsOutput : JackPortIsInput);
        for (const char** name = names; name != nullptr && *name != nullptr; ++name) {
            if (std::string_view(*name).starts_with(own) || Going(*name)) {
                continue;
            }
            items_.push_back({*name, input, false});  // every one: a port is gone only when JACK says so
        }
        jack_free(names);
    }
}

void JackPorts::UpdateLatency() {
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    const jack_nframes_t period = jack_get_buffer_size(client_);
    if (rate == 0) {
        return;
    }
    sampleRate_.store(rate, std::memory_order_relaxed);
    const int64_t periodNs = static_cast<int64_t>(period) * 1'000'000'000 / rate;
    latencyNs_.store(periodNs + kJackLatencyMarginNs, std::memory_order_relaxed);
    latencyFrames_.store(period, std::memory_order_relaxed);
}

void JackPorts::Initialize() {
    OpenClient();
    ListPorts();
}

void JackPorts::Terminate() {
    items_.clear();
    if (client_ != nullptr && serverGone_.load(std::memory_order_acquire)) {
        CloseClient();
    }
}

std::vector<DeviceInfo> JackPorts::Devices() {
    std::vector<DeviceInfo> devices;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        devices.push_back({static_cast<int>(i), items_[i].input, items_[i].portName,
                           PortBackend::Jack, items_[i].own});
    }
    return devices;
}

bool JackPorts::OpenSide(Side& side, const DeviceInfo& device, bool input) {
    const std::string wanted = device.name;
    auto found = std::find_if(items_.begin(), items_.end(), [&](const PortItem& i) {
        return i.portName == wanted && i.input == input;
    });
    if (!Connected()) {
        // The server went away since the list was made: look for it again. Without it
        // the side opens dead, so the engine stays idle, the user is told, and the
        // document lives on.
        OpenClient();
        ListPorts();
        found = std::find_if(items_.begin(), items_.end(), [&](const PortItem& i) {
            return i.portName == wanted && i.input == input;
        });
        if (!Connected() || found == items_.end()) {
            ReportLoss(
                ("The JACK port " + wanted + " is not there: is the JACK server running?").c_str());
            side.open.store(true, std::memory_order_release);
            return true;
        }
    }
    if (found == items_.end() || side.open.load()) {
        return false;
    }
    const std::string own = jack_port_name(side.port);
    if (!side.connectedTo.empty() && side.connectedTo != found->portName) {
        // Only the connection an earlier choice made goes; a patchbay's stay.
        const std::string& other = side.connectedTo;
        input ? jack_disconnect(client_, other.c_str(), own.c_str())
              : jack_disconnect(client_, own.c_str(), other.c_str());
        side.connectedTo.clear();
    }
    if (!found->own) {
        const int connected = input ? jack_connect(client_, found->portName.c_str(), own.c_str())
                                    : jack_connect(client_, own.c_str(), found->portName.c_str());
        if (connected != 0 && connected != EEXIST) {
            ReportLoss(
                ("JACK could not connect " + own + " with " + found->portName + ".").c_str());
        } else {
            side.connectedTo = found->portName;
        }
    }
    if (input) {
        // The tick is held: this thread is the only reader now.
        inRing_.Clear();
        realTimeRing_.Clear();
        for (auto& channel : owedKeyUps_) {
            for (std::atomic<uint32_t>& keys : channel) {
                keys.store(0, std::memory_order_relaxed);
            }
        }
        keyUpsOwed_.store(false, std::memory_order_relaxed);
    }
    side.open.store(true, std::memory_order_release);
    return true;
}

std::unique_ptr<MidiInput> JackPorts::OpenInput(const DeviceInfo& device,
                                                const InputOptions& /*options*/) {
    if (!device.input || !OpenSide(in_, device, true)) {
        return nullptr;
    }
    return std::make_unique<JackInput>(*this);
}

std::unique_ptr<MidiOutput> JackPorts::OpenOutput(const DeviceInfo& device) {
    if (device.input || !OpenSide(out_, device, false)) {
        return nullptr;
    }
    return std::make_unique<JackOutput>(*this);
}

int JackCallbacks::OnProcess(jack_nframes_t frames, void* context) noexcept {
    const int64_t enteredNs = MonotonicNs();
    const InsideCallback inside(context);
    if (inside.Ports() == nullptr) {
        return 0;
    }
    JackPorts& ports = *inside.Ports();
    JackPorts::Cycle cycle{frames, 0, 0, 0, 0, ports.freewheeling_.load(std::memory_order_relaxed),
                           true};
    jack_time_t cycleStartUs = 0;
    jack_time_t nextCycleUs = 0;
    float periodUs = 0;
    if (jack_get_cycle_times(ports.client_, &cycle.startFrame, &cycleStartUs, &nextCycleUs,
                             &periodUs) != 0) {
        cycle.startFrame = jack_last_frame_time(ports.client_);
        cycleStartUs = nextCycleUs = jack_get_time();  // everything due is written at once
        cycle.timed = false;
    }
    cycle.startUs = cycleStartUs;
    cycle.nextUs = nextCycleUs;
    cycle.startNs = (static_cast<int64_t>(cycleStartUs) - ports.jackClockOffsetUs_) * kNsPerUs;
    // The ticks run only while an output drives them, which DriveTicks(nullptr) waits out.
    ports.ticking_.fetch_add(1, std::memory_order_seq_cst);
    CycleTicks* ticks = ports.cycleTicks_.load(std::memory_order_seq_cst);
    const int count = ticks != nullptr ? ports.PlanTicks(cycle) : 0;
    const bool onGrid = ticks != nullptr && ports.grid_.rate != 0;
    ports.ProcessInput(cycle, onGrid);
    if (onGrid) {
        ports.RunTicks(*ticks, cycle, count, enteredNs);
    }
    ports.ticking_.fetch_sub(1, std::memory_order_seq_cst);
    const uint32_t steps = ports.ProcessOutput(cycle);
    ports.NoteCycle(cycle, enteredNs, steps);
    ports.cycleEndFrame_.store(cycle.startFrame + cycle.frames, std::memory_order_release);
    return 0;
}

void JackPorts::DriveTicks(CycleTicks* ticks) {
    if (ticks != nullptr) {
        gridReset_.store(true, std::memory_order_relaxed);
    }
    cycleTicks_.store(ticks, std::memory_order_seq_cst);
    if (ticks == nullptr) {
        while (ticking_.load(std::memory_order_seq_cst) != 0) {
            std::this_thread::yield();
        }
    }
}

int JackPorts::PlanTicks(const Cycle& cycle) noexcept {
    const uint32_t rate = sampleRate_.load(std::memory_order_relaxed);
    if (rate == 0) {
        return 0;
    }
    const auto anchor = [&](uint32_t frame, int64_t ns) { grid_ = {frame, ns, 0, rate}; };
    if (gridReset_.exchange(false, std::memory_order_relaxed) || grid_.rate != rate) {
        anchor(cycle.startFrame, cycle.startNs);
    }
    const uint32_t end = cycle.startFrame + cycle.frames;
    const int64_t late = grid_.TicksBefore(cycle.startFrame) - grid_.next;
    if (late > kJackMaxCatchUpTicks ||
        static_cast<int32_t>(grid_.FrameOf(grid_.next) - end) > static_cast<int32_t>(rate)) {
        // An xrun, or the frame count jumped: the grid moves to this cycle, keeping its
        // timeline.
        if (late > 0) {
            droppedTicks_.store(
                droppedTicks_.load(std::memory_order_relaxed) + static_cast<uint64_t>(late),
                std::memory_order_relaxed);
        }
        anchor(cycle.startFrame, grid_.NsOf(cycle.startFrame));
    }
    return static_cast<int>(std::max<int64_t>(0, grid_.TicksBefore(end) - grid_.next));
}

void JackPorts::RunTicks(CycleTicks& ticks, const Cycle& cycle, int count,
                         int64_t enteredNs) noexcept {
    const int64_t rate = grid_.rate;
    const bool measured = cycle.timed && !cycle.freewheel;
    ticks.CycleBegins(measured ? std::max<int64_t>(0, enteredNs - cycle.startNs) : -1, count);
    if (count > 0) {
        tickingCycles_.store(tickingCycles_.load(std::memory_order_relaxed) + 1,
                             std::memory_order_relaxed);
    }
    // Input stamped on the system clock arrived one period before its frame is processed.
    const int64_t inputStartNs =
        cycle.startNs - static_cast<int64_t>(cycle.frames) * 1'000'000'000 / rate;
    const int64_t systemToTimelineNs = measured ? grid_.NsOf(cycle.startFrame) - cycle.startNs : 0;
    cycleLastFrame_ = cycle.startFrame + cycle.frames - 1;
    const int64_t inputUpToCycleEndNs =
        measured ? inputStartNs + static_cast<int64_t>(cycle.frames) * 1'000'000'000 / rate
                 : std::numeric_limits<int64_t>::max();
    inTick_.store(true, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        tickFrame_ = grid_.FrameOf(grid_.next);
        readLimitFrame_ = tickFrame_;
        tickIdealNs_ = grid_.anchorNs + grid_.next * 1'000'000;
        const int64_t offset =
            std::max<int32_t>(0, static_cast<int32_t>(tickFrame_ - cycle.startFrame));
        const int64_t inputUpToNs = measured ? inputStartNs + offset * 1'000'000'000 / rate
                                             : std::numeric_limits<int64_t>::max();
        const int64_t cycleEndNs = i + 1 == count ? grid_.NsOf(cycle.startFrame + cycle.frames) : 0;
        const bool last = i + 1 == count;
        ticks.CycleTick({tickIdealNs_, inputUpToNs, systemToTimelineNs, cycleEndNs,
                         last ? inputUpToCycleEndNs : 0});
        if (++grid_.next == 1000) {
            // A second on: the anchor moves by `rate` frames. The timeline stays the
            // frames' own, so that a time on it is always the same frame.
            grid_ = {grid_.anchorFrame + grid_.rate, grid_.anchorNs + 1'000'000'000, 0, grid_.rate};
        }
    }
    inTick_.store(false, std::memory_order_relaxed);
}

JackPorts::OutEvent JackPorts::DueEvent(int64_t dueNs, MessageWord message) const {
    if (inTick_.load(std::memory_order_relaxed)) {
        // On the callback's thread, inside a tick: at the tick's frame, or as far from it
        // as the write's time is from the tick's.
        const int64_t fromTick = dueNs - tickIdealNs_;
        const int64_t frames = fromTick >= 0
                                   ? (fromTick * grid_.rate + 500'000'000) / 1'000'000'000
                                   : -((-fromTick * grid_.rate + 500'000'000) / 1'000'000'000);
        return {0, tickFrame_ + static_cast<uint32_t>(frames), message};
    }
    const int64_t due = dueNs + latencyNs_.load(std::memory_order_relaxed);
    return {std::max<uint64_t>(1, static_cast<uint64_t>(due / kNsPerUs + jackClockOffsetUs_)), 0,
            message};
}

int64_t JackPorts::FromCycleStart(const OutEvent& event, const Cycle& cycle) const {
    if (event.dueUs == 0) {
        return static_cast<int32_t>(event.frame - cycle.startFrame);
    }
    if (cycle.nextUs <= cycle.startUs) {
        return 0;  // without the cycle's times everything due is written at once
    }
    if (event.dueUs >= cycle.nextUs) {
        return cycle.frames;  // due in a later period
    }
    if (event.dueUs <= cycle.startUs) {
        return -1;
    }
    const uint64_t cycleUs = cycle.nextUs - cycle.startUs;
    return static_cast<int64_t>((event.dueUs - cycle.startUs) * cycle.frames / cycleUs);
}

void JackPorts::ProcessInput(const Cycle& cycle, bool gridStamps) noexcept {
    void* buffer = jack_port_get_buffer(in_.port, cycle.frames);
    if (!in_.open.load(std::memory_order_acquire)) {
        return;
    }
    TakeJackBuffer(buffer);
    const int64_t rate = sampleRate_.load(std::memory_order_relaxed);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || !Passes(event)) {
            continue;
        }
        const int data1 = event.size > 1 ? event.buffer[1] : 0;
        const int data2 = event.size > 2 ? event.buffer[2] : 0;
        const uint32_t frame = cycle.startFrame + event.time;
        // On the ticks' timeline while the callback runs them, so that an event and the
        // tick at its frame have the same time; otherwise on the system clock.
        const int64_t timeNs =
            gridStamps
                ? grid_.NsOf(frame)
                : cycle.startNs +
                      (rate > 0 ? static_cast<int64_t>(event.time) * 1'000'000'000 / rate : 0);
        const InEvent in{frame, timeNs, MakeMessage(event.buffer[0], data1, data2)};
        // A key-up kept from a full ring goes before a later message of its key, so a key
        // pressed again is not stopped by its earlier key-up.
        const int status = event.buffer[0];
        if (keyUpsOwed_.load(std::memory_order_acquire) &&
            ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)) {
            const int key = data1 & 0x7F;
            const uint32_t bit = 1u << (key % 32);
            std::atomic<uint32_t>& owed = owedKeyUps_[status & 0x0F][key / 32];
            if ((owed.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0 &&
                !inRing_.Push({in.frame, in.timeNs, MakeMessage(0x80 | (status & 0x0F), key, 0)})) {
                owed.fetch_or(bit, std::memory_order_relaxed);  // still owed: the ring is full
            }
        }
        if (!inRing_.Push(in)) {
            KeepFromFullRing(in);
        }
    }
    HandOnJackBuffer(buffer);
}

void JackPorts::KeepFromFullRing(const InEvent& event) noexcept {
    const int status = MessageStatus(event.message);
    const int key = MessageData1(event.message) & 0x7F;
    const bool keyUp =
        (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && MessageData2(event.message) == 0);
    if (keyUp) {
        owedKeyUps_[status & 0x0F][key / 32].fetch_or(1u << (key % 32), std::memory_order_relaxed);
        keyUpsOwed_.store(true, std::memory_order_release);
        return;
    }
    if ((status >= 0xF8 || status == 0xF2) && realTimeRing_.Push(event)) {
        return;
    }
    if (status == 0xF8) {
        pulsesLeftOut_.store(pulsesLeftOut_.load(std::memory_order_relaxed) + 1,
                             std::memory_order_relaxed);
    }
    inputLeftOut_.store(inputLeftOut_.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
}

bool JackPorts::TakeKept(InEvent& event) {
    if (keyUpsOwed_.exchange(false, std::memory_order_acquire)) {
        for (int channel = 0; channel < 16; ++channel) {
            for (int word = 0; word < 4; ++word) {
                const uint32_t keys =
                    owedKeyUps_[channel][word].exchange(0, std::memory_order_acq_rel);
                for (int bit = 0; bit < 32; ++bit) {
                    if ((keys & (1u << bit)) == 0) {
                        continue;
                    }
                    // One now; the others go back and are taken by the next reads.
                    const uint32_t rest = keys & ~((2u << bit) - 1);
                    if (rest != 0) {
                        owedKeyUps_[channel][word].fetch_or(rest, std::memory_order_relaxed);
                    }
                    keyUpsOwed_.store(true, std::memory_order_release);
                    event = {0, MonotonicNs(), MakeMessage(0x80 | channel, word * 32 + bit, 0)};
                    return true;
                }
            }
        }
    }
    return realTimeRing_.Take(event);
}

uint32_t JackPorts::ProcessOutput(const Cycle& cycle) noexcept {
    const uint32_t frames = cycle.frames;
    uint32_t steps = 0;
    void* buffer = jack_port_get_buffer(out_.port, frames);
    TakeJackBuffer(buffer);
    jack_midi_clear_buffer(buffer);
    jack_nframes_t lastOffset = 0;
    std::size_t bytes = 0;
    // Messages already sent are delivered whether or not the stream is still open.
    while (const OutEvent* event = outRing_.Peek()) {
        const int64_t fromStart = FromCycleStart(*event, cycle);
        if (cycle.timed && fromStart >= static_cast<int64_t>(frames)) {
            break;  // due in a later period
        }
        // Late ones at once, in order.
        const auto offset = static_cast<jack_nframes_t>(
            std::clamp<int64_t>(fromStart, lastOffset, static_cast<int64_t>(frames) - 1));
        const jack_midi_data_t data[3] = {
            static_cast<jack_midi_data_t>(MessageStatus(event->message)),
            static_cast<jack_midi_data_t>(MessageData1(event->message)),
            static_cast<jack_midi_data_t>(MessageData2(event->message))};
        const auto length = static_cast<std::size_t>(MessageLength(data[0]));
        if (bytes + length > bytesPerPeriod_ || jack_midi_max_event_size(buffer) < length ||
            jack_midi_event_write(buffer, offset, data, length) != 0) {
            break;  // the port buffer is full: the rest follows next period, in order
        }
        bytes += length;
        steps += event->stepStart ? 1 : 0;
        outRing_.Pop();
        lastOffset = offset;
    }
    HandOnJackBuffer(buffer);
    return steps;
}

void JackPorts::NoteCycle(const Cycle& cycle, int64_t enteredNs, uint32_t steps) noexcept {
    const uint32_t rate = sampleRate_.load(std::memory_order_relaxed);
    const int64_t periodNs =
        rate > 0 ? static_cast<int64_t>(cycle.frames) * 1'000'000'000 / rate : 0;
    CycleRecord record{};
    record.jumpFrames =
        lastCycleEntered_ != 0 ? static_cast<int32_t>(cycle.startFrame - nextCycleFrame_) : 0;
    if (record.jumpFrames > 0 && cycle.frames > 0) {
        const uint64_t missed =
            (static_cast<uint64_t>(record.jumpFrames) + cycle.frames - 1) / cycle.frames;
        missedCycles_.store(missedCycles_.load(std::memory_order_relaxed) + missed,
                            std::memory_order_relaxed);
    }
    record.late = lastCycleEntered_ != 0 && !cycle.freewheel &&
                  enteredNs - lastCycleEntered_ > kLateCyclePeriods * periodNs;
    record.steps = steps;
    recent_[recentNext_] = record;
    const int newest = recentNext_;
    recentNext_ = (recentNext_ + 1) % kRecentCycles;
    nextCycleFrame_ = cycle.startFrame + cycle.frames;
    lastCycleEntered_ = enteredNs;

    const uint64_t reported = xrunsReported_.load(std::memory_order_acquire);
    if (reported != xrunsTaken_) {
        xrunsTaken_ = reported;
        if (quietCycles_ == 0) {
            xrunSearch_ = kRecentCycles;  // the late cycle may come just after the report
        }
    }
    quietCycles_ = std::max(0, quietCycles_ - 1);
    if (xrunSearch_ == 0) {
        return;
    }
    for (int back = 0; back < kRecentCycles; ++back) {
        CycleRecord& late = recent_[(newest - back + kRecentCycles) % kRecentCycles];
        if (!late.late || late.counted) {
            continue;
        }
        // The server ran on past skipped frames: they are lost, with the steps the late
        // cycle wrote into them. Without a jump the period in flight when the server stopped
        // was either the late cycle's or the one before it, and JACK does not say which.
        uint64_t periods = 1;
        uint64_t lost = late.steps;
        if (late.jumpFrames > 0) {
            periods = (static_cast<uint64_t>(late.jumpFrames) + cycle.frames - 1) / cycle.frames;
        } else {
            lost += recent_[(newest - back - 1 + kRecentCycles) % kRecentCycles].steps;
        }
        late.counted = true;
        CountLostPeriods(periods, lost);
        xrunSearch_ = 0;
        quietCycles_ = kRecentCycles;
        return;
    }
    if (--xrunSearch_ == 0) {
        CountLostPeriods(1, 0);  // an xrun our cycles did not see: its cost is unknown
        quietCycles_ = kRecentCycles;
    }
}

void JackPorts::CountLostPeriods(uint64_t periods, uint64_t steps) noexcept {
    periodsLost_.store(periodsLost_.load(std::memory_order_relaxed) + periods,
                       std::memory_order_relaxed);
    stepsMaybeLost_.store(stepsMaybeLost_.load(std::memory_order_relaxed) + steps,
                          std::memory_order_relaxed);
}

void JackCallbacks::OnShutdown(jack_status_t /*code*/, const char* reason, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() == nullptr) {
        return;
    }
    JackPorts& ports = *inside.Ports();
    ports.serverGone_.store(true, std::memory_order_release);
    char text[384] = "The JACK server has shut down";
    if (reason != nullptr && reason[0] != '\0') {
        std::strncat(text, " (", sizeof text - std::strlen(text) - 1);
        std::strncat(text, reason, sizeof text - std::strlen(text) - 3);
        std::strncat(text, ")", sizeof text - std::strlen(text) - 1);
    }
    std::strncat(text, ": Keytrig has stopped sending. Choose the devices again once it runs.",
                 sizeof text - std::strlen(text) - 1);
    ports.ReportLoss(text);
}

void JackCallbacks::OnPortRegistration(jack_port_id_t port, int registered,
                                       void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() != nullptr) {
        inside.Ports()->NoteRegistration(port, registered != 0);
        inside.Ports()->ReportChange();
    }
}

void JackCallbacks::OnPortRename(jack_port_id_t port, const char* /*oldName*/,
                                 const char* /*newName*/, void* context) noexcept {
    OnPortRegistration(port, 1, context);
}

void JackPorts::NoteRegistration(uint32_t portId, bool registered) {
    // Enough for a few clients' ports to go at once; older news is dropped.
    constexpr std::size_t kMaxGoingPorts = 128;
    const jack_port_t* port = jack_port_by_id(client_, portId);
    const char* name = port != nullptr ? jack_port_name(port) : nullptr;
    if (name == nullptr || *name == '\0') {
        return;
    }
    const std::lock_guard<std::mutex> lock(goingMutex_);
    std::erase(goingPorts_, name);
    if (!registered) {
        if (goingPorts_.size() == kMaxGoingPorts) {
            goingPorts_.erase(goingPorts_.begin());
        }
        goingPorts_.emplace_back(name);
    }
}

bool JackPorts::Going(std::string_view portName) {
    const std::lock_guard<std::mutex> lock(goingMutex_);
    return std::find(goingPorts_.begin(), goingPorts_.end(), portName) != goingPorts_.end();
}

// PipeWire's libjack, which tells a stop only this way, also calls it for a passing error
// of the server's (seen when a port linked to ours goes away) and then serves the client on:
// it is a stop only when no cycle follows. Its callbacks hold the lock its process thread
// needs, so the cycles are watched from a thread of its own.
void JackCallbacks::OnPlainShutdown(void* context) noexcept {
    {
        const InsideCallback inside(context);
        if (inside.Ports() == nullptr || inside.Ports()->serverGone_.load()) {
            return;  // the first report of a loss stands
        }
    }
    try {
        std::thread(&ConfirmShutdown, context).detach();
    } catch (const std::system_error&) {
        OnShutdown(JackFailure, nullptr, context);
    }
}

void JackCallbacks::ConfirmShutdown(void* context) noexcept {
    // Long enough for two periods of any size a server runs, also on a loaded machine.
    constexpr int64_t kWaitNs = 500'000'000;
    const InsideCallback inside(context);
    JackPorts* ports = inside.Ports();
    if (ports == nullptr) {
        return;
    }
    const auto& watched = *static_cast<const JackClientContext*>(context);
    const uint32_t period = std::max<uint32_t>(1, ports->LatencyFrames());
    const uint32_t rate = std::max<uint32_t>(1, ports->sampleRate_.load(std::memory_order_relaxed));
    const int64_t until =
        MonotonicNs() + std::max<int64_t>(kWaitNs, 8 * int64_t{period} * 1'000'000'000 / rate);
    const uint32_t from = ports->cycleEndFrame_.load(std::memory_order_acquire);
    while (MonotonicNs() < until && !watched.retired.load()) {
        if (ports->cycleEndFrame_.load(std::memory_order_acquire) - from >= 2 * period) {
            return;  // served on: no stop
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!watched.retired.load()) {
        OnShutdown(JackFailure, nullptr, context);
    }
}

int JackCallbacks::OnBufferSize(jack_nframes_t /*frames*/, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() != nullptr) {
        inside.Ports()->UpdateLatency();
    }
    return 0;
}

int JackCallbacks::OnXrun(void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() != nullptr) {
        inside.Ports()->xrunsReported_.fetch_add(1, std::memory_order_release);
    }
    return 0;
}

void JackCallbacks::OnFreewheel(int starting, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() != nullptr) {
        inside.Ports()->freewheeling_.store(starting != 0, std::memory_order_relaxed);
    }
}

void JackCallbacks::OnLatency(jack_latency_callback_mode_t mode, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Ports() == nullptr) {
        return;
    }
    JackPorts& ports = *inside.Ports();
    if (mode == JackPlaybackLatency) {
        const jack_nframes_t frames = ports.LatencyFrames();
        jack_latency_range_t range{frames, frames};
        jack_port_set_latency_range(ports.out_.port, JackPlaybackLatency, &range);
    }
}

}  // namespace keytrig::midi
