/*
 * Adds JACK ports to a base MIDI backend. Device ids from kFirstJackDevice up are served here; the
 * others go to base_. The engine's calls open the client, list its ports and move messages in and
 * out of two rings, which JACK's process callback fills and empties. Write stamps a message with a
 * due time and ProcessOutput places it in the period it belongs to, while ProcessInput queues what
 * Read later takes. Callbacks reach the backend through a context that can be retired, so that a
 * client can be closed or dropped without a late callback touching the backend.
 */
#include "keytrig/midi/jack/JackMidiBackend.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/devices/DeviceCommands.h"
#include "keytrig/engine/devices/DeviceLoss.h"
#include "keytrig/midi/jack/JackBufferOrder.h"

namespace keytrig::engine {

namespace {
constexpr int64_t kNsPerUs = 1000;

// libjack prints why a client could not open; without a server that is the normal case
// and no error of the program's.
void Silent(const char*) {}

// The bytes a channel message carries, as a MIDI port expects them.
std::size_t MessageLength(int status) {
    // The high nibble picks the kind: 0xC5, a program change, gives 2 and 0x93, a note on, gives
    // 3.
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        default:
            return 3;
    }
}

// Holds a callback inside its client's context; the backend is nullptr once the context
// is retired.
class InsideCallback {
  public:
    explicit InsideCallback(void* context) : context_(*static_cast<JackClientContext*>(context)) {
        // The count goes up before retired is read, both in the default sequentially consistent
        // order. Either this callback sees the retirement and gets nullptr, or RetireContext sees
        // the count and waits. With the two lines swapped, a callback could slip through with a
        // live pointer.
        context_.inside.fetch_add(1);
        backend_ = context_.retired.load() ? nullptr : context_.backend;
    }
    ~InsideCallback() { context_.inside.fetch_sub(1); }
    InsideCallback(const InsideCallback&) = delete;
    InsideCallback& operator=(const InsideCallback&) = delete;
    JackMidiBackend* Backend() const { return backend_; }

  private:
    JackClientContext& context_;
    JackMidiBackend* backend_;
};

// info.name points into menuName, so that string must stay in place for as long as the info is
// used.
PmDeviceInfo InfoOf(const std::string& menuName, bool input) {
    PmDeviceInfo info{};
    info.structVersion = 1;
    info.interf = "JACK";
    info.name = menuName.c_str();
    info.input = input ? 1 : 0;
    info.output = input ? 0 : 1;
    return info;
}
}  // namespace

JackMidiBackend::JackMidiBackend(MidiBackend& base) : JackMidiBackend(base, Sizes{}) {}

JackMidiBackend::JackMidiBackend(MidiBackend& base, Sizes sizes)
    : base_(base), outRing_(sizes.outputRing), inRing_(sizes.inputRing) {}

JackMidiBackend::~JackMidiBackend() {
    CloseClient();
}

bool JackMidiBackend::Connected() const {
    return client_ != nullptr && !serverGone_.load(std::memory_order_acquire);
}

std::string JackMidiBackend::ClientName() const {
    return client_ != nullptr ? jack_get_client_name(client_) : "";
}

// Leaves a working client as it is and replaces one whose server has gone. After a failure client_
// is null, which Connected and ListPorts take as no JACK.
void JackMidiBackend::OpenClient() {
    if (client_ != nullptr && serverGone_.load(std::memory_order_acquire)) {
        CloseClient();
    }
    if (client_ != nullptr) {
        return;
    }
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    jack_status_t status{};
    // With JackNoStartServer the open fails when no server runs, instead of launching one. JACK
    // may change a name that is already in use, which is why ClientName asks the client.
    jack_client_t* client = jack_client_open(kJackClientName, JackNoStartServer, &status);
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
    // JACK's time minus the monotonic time, in microseconds. Write adds it and Read takes it off:
    // with an offset of 1,000, a message due at 4,999,500 on the monotonic clock is due at
    // 5,000,500 on JACK's.
    jackClockOffsetUs_ = static_cast<int64_t>(jack_get_time()) - MonotonicNowNs() / kNsPerUs;
    outRing_.Clear();  // no reader runs yet
    inputOverflowed_.store(false, std::memory_order_relaxed);
    UpdateLatency();
    // The context and what it leads to must be ready before jack_activate, since callbacks can run
    // from then on. JACK also wants its callbacks set while the client is inactive.
    context_ = std::make_unique<JackClientContext>();
    context_->backend = this;
    jack_set_process_callback(client_, &OnProcess, context_.get());
    jack_on_info_shutdown(client_, &OnShutdown, context_.get());
    jack_set_buffer_size_callback(client_, &OnBufferSize, context_.get());
    jack_set_latency_callback(client_, &OnLatency, context_.get());
    if (jack_activate(client_) != 0) {
        CloseClient();
        return;
    }
    jack_recompute_total_latencies(client_);
    ClearDeviceLost();
}

void JackMidiBackend::CloseClient() {
    if (client_ == nullptr) {
        return;
    }
    // A client whose server went away is dropped, not closed: libjack's close of it
    // crashes once a server of the same name runs again, and the server that held its
    // resources is gone anyway.
    RetireContext();
    // Read after the retirement: an OnShutdown that was under way has finished by now and set the
    // flag.
    if (!serverGone_.load(std::memory_order_acquire)) {
        jack_client_close(client_);
        context_.reset();  // its threads are joined
    } else if (context_ != nullptr) {
        // Kept alive because the threads of a client that was not closed may still call with this
        // pointer and read retired.
        droppedContexts_.push_back(std::move(context_));
    }
    client_ = nullptr;
    in_.port = out_.port = nullptr;
    // The flags fall with the client; left up, they would make OpenSide refuse the sides as
    // already open on the next one.
    in_.open.store(false);
    out_.open.store(false);
    in_.connectedTo.clear();
    out_.connectedTo.clear();
    latencyFrames_.store(0, std::memory_order_relaxed);
}

// After this no callback of the open client touches the backend: one running now has
// finished (callbacks never wait, so this is short) and later ones return at once.
void JackMidiBackend::RetireContext() {
    if (context_ == nullptr) {
        return;
    }
    // Raised first, so that callbacks entering later get nullptr and the wait is for those already
    // inside. A callback must not call this: it would wait for itself.
    context_->retired.store(true);
    while (context_->inside.load() != 0) {
        std::this_thread::yield();
    }
}

// Rebuilds the list, which can renumber the devices and ends the life of PmDeviceInfo pointers
// handed out before. Without a server the list is empty.
void JackMidiBackend::ListPorts() {
    items_.clear();
    if (!Connected()) {
        return;
    }
    const std::string own = ClientName() + ":";
    items_.push_back({own + kJackInPortName, "", true, true, {}});
    items_.push_back({own + kJackOutPortName, "", false, true, {}});
    // Another client's output feeds Keytrig's input, and its input takes Keytrig's output.
    for (const bool input : {true, false}) {
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            input ? JackPortIsOutput : JackPortIsInput);
        for (const char** name = names; name != nullptr && *name != nullptr; ++name) {
            if (std::string_view(*name).starts_with(own)) {
                continue;
            }
            // The limit includes the two own ports. Sources are added before destinations, so a
            // full list can lack destinations.
            if (items_.size() < static_cast<std::size_t>(kMaxListedJackPorts)) {
                items_.push_back({*name, "", input, false, {}});
            }
        }
        jack_free(names);
    }
    // Done once the list has stopped growing: info.name points into menuName, and a push_back that
    // moved the items could also move the text of a short string.
    for (PortItem& item : items_) {
        item.menuName = kJackItemPrefix + item.portName;
        item.info = InfoOf(item.menuName, item.input);
    }
}

// Sets the fixed delay between a tick and its messages: one period plus a margin. At 1,024 frames
// and 48,000 Hz the period is 21,333,333 ns.
void JackMidiBackend::UpdateLatency() {
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    const jack_nframes_t period = jack_get_buffer_size(client_);
    if (rate == 0) {
        return;
    }
    const int64_t periodNs = static_cast<int64_t>(period) * 1'000'000'000 / rate;
    const int64_t latencyNs = periodNs + kJackLatencyMarginNs;
    latencyNs_.store(latencyNs, std::memory_order_relaxed);
    // Rounded up so that the frames cover the whole delay: converted back, the period above would
    // give 1,023 frames rounded down and gives 1,024 this way.
    latencyFrames_.store(static_cast<uint32_t>((latencyNs * rate + 999'999'999) / 1'000'000'000),
                         std::memory_order_relaxed);
}

const JackMidiBackend::PortItem* JackMidiBackend::Item(PmDeviceID device) const {
    if (!IsJackDevice(device)) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(device - kFirstJackDevice);
    return index < items_.size() ? &items_[index] : nullptr;
}

PmError JackMidiBackend::Initialize() {
    const PmError result = base_.Initialize();
    if (result < 0) {
        return result;
    }
    // A missing JACK server is no error: the list stays empty and the base's result stands.
    OpenClient();
    ListPorts();
    return result;
}

PmError JackMidiBackend::Terminate() {
    items_.clear();
    // A live client stays open here, along with its ports and their connections, and the next
    // OpenClient leaves it in place. One whose server has gone is dropped.
    if (client_ != nullptr && serverGone_.load(std::memory_order_acquire)) {
        CloseClient();
    }
    return base_.Terminate();
}

// Counts the base's devices alone; JACK items are reached by their ids from kFirstJackDevice up.
int JackMidiBackend::CountDevices() {
    return base_.CountDevices();
}

const PmDeviceInfo* JackMidiBackend::GetDeviceInfo(PmDeviceID id) {
    if (id >= kFirstJackDevice) {
        const PortItem* item = Item(id);
        return item != nullptr ? &item->info : nullptr;
    }
    return base_.GetDeviceInfo(id);
}

// There is one side for each direction, so one JACK input and one JACK output can be open at a
// time. The stream handed back is the side's own address, and nothing is allocated for it.
PmError JackMidiBackend::OpenSide(Side& side, PmDeviceID device, bool input,
                                  PortMidiStream** stream) {
    const PortItem* item = Item(device);
    if (item == nullptr || item->input != input) {
        return pmInvalidDeviceId;
    }
    if (!Connected()) {
        // The server went away since the menus were made: look for it again. Without it
        // the side opens dead, so the engine stays idle, the user is told, and the
        // document lives on.
        const std::string wanted = item->portName;
        // ListPorts clears the list that item points into, hence the copy of the name above. The
        // port is found again by name and direction because its index may have changed.
        OpenClient();
        ListPorts();
        const auto found = std::find_if(items_.begin(), items_.end(), [&](const PortItem& i) {
            return i.portName == wanted && i.input == input;
        });
        if (!Connected() || found == items_.end()) {
            ReportDeviceLost(
                ("The JACK port " + wanted + " is not there: is the JACK server running?").c_str());
            side.open.store(true, std::memory_order_release);
            *stream = reinterpret_cast<PortMidiStream*>(&side);
            return pmNoError;
        }
        item = &*found;
    }
    if (side.open.load()) {
        return pmInvalidDeviceId;  // as PortMidi answers for a device already open
    }
    const std::string own = jack_port_name(side.port);
    if (!side.connectedTo.empty() && side.connectedTo != item->portName) {
        // Only the connection an earlier choice made goes; a patchbay's stay.
        const std::string& other = side.connectedTo;
        input ? jack_disconnect(client_, other.c_str(), own.c_str())
              : jack_disconnect(client_, own.c_str(), other.c_str());
        side.connectedTo.clear();
    }
    // An own item makes no connection and leaves the wiring to a patchbay. JACK takes the source
    // first and the destination second, so the names swap places with the direction.
    if (!item->own) {
        const int connected = input ? jack_connect(client_, item->portName.c_str(), own.c_str())
                                    : jack_connect(client_, own.c_str(), item->portName.c_str());
        // EEXIST means that the two ports are already joined. Another failure is reported, yet the
        // side still opens, so the port can be connected from outside.
        if (connected != 0 && connected != EEXIST) {
            ReportDeviceLost(
                ("JACK could not connect " + own + " with " + item->portName + ".").c_str());
        } else {
            side.connectedTo = item->portName;
        }
    }
    if (input) {
        inRing_.Clear();  // the tick is held: this thread is the only reader now
        inputOverflowed_.store(false, std::memory_order_relaxed);
    }
    // Set last, with release: ProcessInput may push as soon as it sees the flag, so the ring has
    // to be cleared before.
    side.open.store(true, std::memory_order_release);
    *stream = reinterpret_cast<PortMidiStream*>(&side);
    return pmNoError;
}

PmError JackMidiBackend::OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                                   int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) {
    if (device >= kFirstJackDevice) {
        return OpenSide(in_, device, true, stream);
    }
    return base_.OpenInput(stream, device, driverInfo, bufferSize, timeProc, timeInfo);
}

PmError JackMidiBackend::OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                                    int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                                    int32_t latency) {
    if (device >= kFirstJackDevice) {
        return OpenSide(out_, device, false, stream);
    }
    return base_.OpenOutput(stream, device, driverInfo, bufferSize, timeProc, timeInfo, latency);
}

PmError JackMidiBackend::Close(PortMidiStream* stream) {
    if (IsIn(stream) || IsOut(stream)) {
        // The port stays registered and connected: closing only stops the traffic.
        (IsIn(stream) ? in_ : out_).open.store(false, std::memory_order_release);
        return pmNoError;
    }
    return base_.Close(stream);
}

PmError JackMidiBackend::Poll(PortMidiStream* stream) {
    if (!IsIn(stream)) {
        return base_.Poll(stream);
    }
    // Tested before the ring and not cleared here, so the loss shows even while older messages
    // wait.
    if (inputOverflowed_.load(std::memory_order_acquire)) {
        return pmBufferOverflow;
    }
    return inRing_.Empty() ? pmNoData : pmGotData;
}

int JackMidiBackend::Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    if (!IsIn(stream)) {
        return base_.Read(stream, buffer, length);
    }
    int32_t count = 0;
    InEvent event{};
    while (count < length && inRing_.Take(event)) {
        // Back to the monotonic clock, then down to whole milliseconds: 7,503,900 with an offset
        // of 1,000 gives 7,502,900 and a timestamp of 7502.
        const int64_t monotonicUs = static_cast<int64_t>(event.timeUs) - jackClockOffsetUs_;
        buffer[count].message = event.message;
        buffer[count].timestamp = static_cast<PmTimestamp>(monotonicUs / 1000);
        lastInputFrame_.store(event.frame, std::memory_order_relaxed);
        ++count;
    }
    return count;
}

PmError JackMidiBackend::Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    if (!IsOut(stream)) {
        return base_.Write(stream, buffer, length);
    }
    if (client_ == nullptr || serverGone_.load(std::memory_order_acquire)) {
        return pmNoError;  // the loss is reported once, elsewhere; nothing is sent any more
    }
    // Counted from the tick's ideal time, not from now, so a late wake-up of the sending thread
    // does not shift the message. The latency leaves time to reach the ring before the period is
    // processed. The messages of one call share this due time and keep their order.
    const int64_t dueNs = TickIdealTimeNs() + latencyNs_.load(std::memory_order_relaxed);
    const auto dueUs = static_cast<jack_time_t>(dueNs / kNsPerUs + jackClockOffsetUs_);
    for (int32_t i = 0; i < length; ++i) {
        if (!outRing_.Push({dueUs, buffer[i].message})) {
            // The messages pushed before the ring filled up stay queued and are still sent.
            return pmBufferOverflow;
        }
    }
    return pmNoError;
}

const char* JackMidiBackend::GetErrorText(PmError error) {
    return base_.GetErrorText(error);
}

void JackMidiBackend::GetHostErrorText(char* message, unsigned int length) {
    base_.GetHostErrorText(message, length);
}

int JackMidiBackend::OnProcess(jack_nframes_t frames, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Backend() == nullptr) {
        return 0;
    }
    JackMidiBackend& backend = *inside.Backend();
    jack_nframes_t cycleStart = 0;
    jack_time_t cycleStartUs = 0;
    jack_time_t nextCycleUs = 0;
    float periodUs = 0;
    if (jack_get_cycle_times(backend.client_, &cycleStart, &cycleStartUs, &nextCycleUs,
                             &periodUs) != 0) {
        // Without cycle times both ends of the period are made equal, and ProcessOutput then holds
        // nothing back for a later period.
        cycleStart = jack_last_frame_time(backend.client_);
        cycleStartUs = nextCycleUs = jack_get_time();  // everything due is written at once
    }
    backend.ProcessInput(frames, cycleStart);
    backend.ProcessOutput(frames, cycleStartUs, nextCycleUs);
    return 0;
}

void JackMidiBackend::ProcessInput(jack_nframes_t frames, jack_nframes_t cycleStart) noexcept {
    void* buffer = jack_port_get_buffer(in_.port, frames);
    if (!in_.open.load(std::memory_order_acquire)) {
        return;
    }
    TakeJackBuffer(buffer);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3 ||
            event.buffer[0] < 0x80 || event.buffer[0] >= 0xF0) {
            continue;  // only channel messages reach the engine
        }
        const int data1 = event.size > 1 ? event.buffer[1] : 0;
        const int data2 = event.size > 2 ? event.buffer[2] : 0;
        // event.time is an offset within the period; cycleStart turns it into an absolute frame,
        // which JACK can convert to a time.
        const jack_nframes_t frame = cycleStart + event.time;
        const InEvent in{frame, jack_frames_to_time(client_, frame),
                         Pm_Message(event.buffer[0], data1, data2)};
        if (!inRing_.Push(in)) {
            // The rest of this period's events are dropped, and Poll reports the loss.
            inputOverflowed_.store(true, std::memory_order_release);
            break;
        }
    }
    HandOnJackBuffer(buffer);
}

void JackMidiBackend::ProcessOutput(jack_nframes_t frames, jack_time_t cycleStartUs,
                                    jack_time_t nextCycleUs) noexcept {
    void* buffer = jack_port_get_buffer(out_.port, frames);
    TakeJackBuffer(buffer);
    // Needed in each period, even with nothing to send: JACK expects a cleared buffer, and old
    // events could go out again.
    jack_midi_clear_buffer(buffer);
    // The 1 keeps the division below from dividing by zero when the length is unknown.
    const jack_time_t cycleUs = nextCycleUs > cycleStartUs ? nextCycleUs - cycleStartUs : 1;
    // JACK refuses an event placed before the previous one, so offsets must not fall.
    jack_nframes_t lastOffset = 0;
    // Messages already sent are delivered whether or not the stream is still open.
    while (const OutEvent* event = outRing_.Peek()) {
        if (event->timeUs >= nextCycleUs && nextCycleUs > cycleStartUs) {
            break;  // due in a later period
        }
        jack_nframes_t offset = 0;
        if (event->timeUs > cycleStartUs) {
            // In proportion to the time: 2,000 µs into a period of 5,333 µs with 256 frames gives
            // frame 96.
            offset = static_cast<jack_nframes_t>((event->timeUs - cycleStartUs) * frames / cycleUs);
        }
        offset = std::clamp(offset, lastOffset, frames - 1);  // late ones at once, in order
        const jack_midi_data_t bytes[3] = {
            static_cast<jack_midi_data_t>(Pm_MessageStatus(event->message)),
            static_cast<jack_midi_data_t>(Pm_MessageData1(event->message)),
            static_cast<jack_midi_data_t>(Pm_MessageData2(event->message))};
        const std::size_t length = MessageLength(bytes[0]);
        if (jack_midi_max_event_size(buffer) < length ||
            jack_midi_event_write(buffer, offset, bytes, length) != 0) {
            break;  // the port buffer is full: the rest follows next period, in order
        }
        // Removed after the write succeeded, so a message that found no room is still at the head
        // next period.
        outRing_.Pop();
        lastOffset = offset;
    }
    HandOnJackBuffer(buffer);
}

void JackMidiBackend::OnShutdown(jack_status_t /*code*/, const char* reason,
                                 void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Backend() == nullptr) {
        return;
    }
    JackMidiBackend& backend = *inside.Backend();
    // Marks the loss and leaves the client to OpenClient or Terminate: CloseClient would wait in
    // RetireContext for this very callback.
    backend.serverGone_.store(true, std::memory_order_release);
    char text[384] = "The JACK server has shut down";
    if (reason != nullptr && reason[0] != '\0') {
        std::strncat(text, " (", sizeof text - std::strlen(text) - 1);
        // Cuts a long reason short enough for the closing bracket and the terminator to fit.
        std::strncat(text, reason, sizeof text - std::strlen(text) - 3);
        std::strncat(text, ")", sizeof text - std::strlen(text) - 1);
    }
    std::strncat(text, ": Keytrig has stopped sending. Choose the devices again once it runs.",
                 sizeof text - std::strlen(text) - 1);
    ReportDeviceLost(text);
}

int JackMidiBackend::OnBufferSize(jack_nframes_t /*frames*/, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Backend() != nullptr) {
        // A new period length changes the delay; Write picks it up from the atomic without a lock.
        inside.Backend()->UpdateLatency();
    }
    return 0;
}

void JackMidiBackend::OnLatency(jack_latency_callback_mode_t mode, void* context) noexcept {
    const InsideCallback inside(context);
    if (inside.Backend() == nullptr) {
        return;
    }
    JackMidiBackend& backend = *inside.Backend();
    // The capture latency is left alone. Both ends of the range are equal because Write delays
    // messages by a fixed amount.
    if (mode == JackPlaybackLatency) {
        const jack_nframes_t frames = backend.LatencyFrames();
        jack_latency_range_t range{frames, frames};
        jack_port_set_latency_range(backend.out_.port, JackPlaybackLatency, &range);
    }
}

JackMidiBackend* ActiveJackBackend() {
    // Gives nullptr when the backend in use is of another type.
    return dynamic_cast<JackMidiBackend*>(&midiBackend());
}

}  // namespace keytrig::engine
