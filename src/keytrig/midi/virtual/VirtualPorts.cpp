/*
 * Keeps MIDI devices in memory: fed messages wait in an input's ring until its stream reads them,
 * and written messages land in an output's recorder for the caller to inspect. VirtualPorts owns
 * each Port and the streams hold only references, so a recording can still be read after its
 * output is closed. Opening, closing, polling, reading and writing first pass through CheckCall,
 * which counts down to a failure armed by FailCall. Initialize puts in a list left by
 * ReplaceDevices and destroys the old ports, so their streams must be gone by then.
 */
#include "keytrig/midi/virtual/VirtualPorts.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/midi/portmidi/PortMidiPorts.h"

namespace keytrig::midi {

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Feed stamps messages with this clock because FeedAt takes its times on CLOCK_MONOTONIC.
int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

// The state a device shares with the stream open on it. Its mutex and atomics make it immovable,
// so the list holds it by pointer and its address stays good until MakePorts rebuilds the list.
struct VirtualPorts::Port {
    std::string name;
    bool input = false;
    std::atomic<bool> open{false};
    std::atomic<int> openCount{0};

    // Input: a ring of the stream's buffer size. While an overflow is pending nothing new
    // is taken in; the reader drops it once the events before it are read.
    std::mutex inputMutex;
    std::vector<InputEvent> ring;
    // The unread events are the count slots from head on, going round at the ring's end.
    std::size_t head = 0;
    std::size_t count = 0;
    bool overflowPending = false;

    // Output: single writer. recordedCount counts every recorded write; with wrap on,
    // write n lands at n modulo capacity.
    std::unique_ptr<RecordedEvent[]> recorded;
    std::size_t capacity = 0;
    std::atomic<std::size_t> recordedCount{0};
    std::atomic<std::size_t> dropped{0};
    std::atomic<bool> wrap{false};
    std::atomic<bool> recordTimes{true};
    // The largest value means no limit.
    std::atomic<std::size_t> roomLimit{std::numeric_limits<std::size_t>::max()};
};

class VirtualInput final : public MidiInput {
  public:
    VirtualInput(VirtualPorts& ports, VirtualPorts::Port& port) : ports_(ports), port_(port) {}
    // Closing makes FeedAt refuse messages and lets the port be opened again; unread events stay
    // until the next OpenInput clears them.
    ~VirtualInput() override {
        ports_.CheckCall(VirtualPorts::Call::Close);
        port_.open = false;
    }

    // An empty ring returns after the Poll check, so a failure armed for Read waits until there is
    // an event or an overflow to read. With a buffer of 4, a fifth Feed is lost and sets
    // overflowPending; four reads deliver the stored events, the fifth clears the flag and returns
    // false, and feeding works again.
    bool Read(InputEvent& event) override {
        ports_.CheckCall(VirtualPorts::Call::Poll);
        std::lock_guard<std::mutex> lock(port_.inputMutex);
        if (port_.count == 0 && !port_.overflowPending) {
            return false;
        }
        ports_.CheckCall(VirtualPorts::Call::Read);
        if (port_.count == 0) {
            port_.overflowPending = false;  // the lost message is dropped; reading goes on
            return false;
        }
        event = port_.ring[port_.head];
        port_.head = (port_.head + 1) % port_.ring.size();
        --port_.count;
        return true;
    }

  private:
    VirtualPorts& ports_;
    VirtualPorts::Port& port_;
};

class VirtualOutput final : public MidiOutput {
  public:
    VirtualOutput(VirtualPorts& ports, VirtualPorts::Port& port) : ports_(ports), port_(port) {}
    ~VirtualOutput() override {
        ports_.CheckCall(VirtualPorts::Call::Close);
        port_.open = false;
    }

    // Needs a single writer: the slot comes from a load of recordedCount that is stored back only
    // at the end, so two writers could take the same slot.
    void Write(MessageWord message, int64_t dueNs) override {
        ports_.CheckCall(VirtualPorts::Call::Write);
        const std::size_t total = port_.recordedCount.load(std::memory_order_relaxed);
        if (total >= port_.capacity && !port_.wrap) {
            ++port_.dropped;
            return;
        }
        const int64_t timeNs = port_.recordTimes.load(std::memory_order_relaxed) ? SteadyNs() : 0;
        // With wrap on and a capacity of 4, write 5 (counted from 0) lands in slot 1.
        port_.recorded[total % port_.capacity] = {message, timeNs, dueNs};
        // Released after the slot is filled, so a thread that acquires the new count also sees the
        // entry.
        port_.recordedCount.store(total + 1, std::memory_order_release);
        const std::size_t limit = port_.roomLimit.load(std::memory_order_relaxed);
        // Each recorded write uses up one message of a set limit. At 0 it stays there, as one less
        // would go round to the no-limit value; Write still records the message.
        if (limit != std::numeric_limits<std::size_t>::max() && limit > 0) {
            port_.roomLimit.store(limit - 1, std::memory_order_relaxed);
        }
    }

    std::size_t Room() const override {
        const std::size_t limit = port_.roomLimit.load(std::memory_order_relaxed);
        if (port_.wrap) {
            return limit;
        }
        const std::size_t used = port_.recordedCount.load(std::memory_order_relaxed);
        // The count can be above the capacity if wrap was on earlier; the comparison keeps the
        // unsigned subtraction from going below 0.
        return std::min(limit, used < port_.capacity ? port_.capacity - used : 0);
    }

  private:
    VirtualPorts& ports_;
    VirtualPorts::Port& port_;
};

// A capacity of at least 1 keeps the modulo in Write from dividing by zero.
VirtualPorts::VirtualPorts(const std::vector<Device>& devices, std::size_t outputCapacity)
    : outputCapacity_(std::max<std::size_t>(outputCapacity, 1)) {
    MakePorts(devices);
}

VirtualPorts::~VirtualPorts() = default;

void VirtualPorts::MakePorts(const std::vector<Device>& devices) {
    ports_.clear();
    ports_.reserve(devices.size());
    for (const Device& device : devices) {
        auto port = std::make_unique<Port>();
        port->name = device.name;
        port->input = device.input;
        if (!device.input) {
            port->capacity = outputCapacity_;
            // The slots are not value-initialized, so nothing may read beyond the recorded count;
            // WrittenView ends its span there.
            port->recorded = std::make_unique_for_overwrite<RecordedEvent[]>(port->capacity);
        }
        ports_.push_back(std::move(port));
    }
}

// Only stores the list; the present ports stay in use until Initialize.
void VirtualPorts::ReplaceDevices(const std::vector<Device>& devices) {
    nextDevices_ = devices;
}

VirtualPorts::Port* VirtualPorts::PortOf(int device) const {
    if (device < 0 || static_cast<std::size_t>(device) >= ports_.size()) {
        return nullptr;
    }
    return ports_[static_cast<std::size_t>(device)].get();
}

DeviceInfo VirtualPorts::Info(int device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? DeviceInfo{device, port->input, port->name, PortBackend::Virtual}
                           : DeviceInfo{};
}

// The compare-exchange lets calls from several threads each take one count, so just one of them
// finds 0. With a skip of 2, two calls pass and bring remaining to 0; the third fails and leaves
// -1, the unarmed state.
void VirtualPorts::CheckCall(Call call) {
    FailureSlot& slot = failures_[static_cast<int>(call)];
    int remaining = slot.remaining.load();
    while (remaining >= 0) {
        // A failed exchange reloads remaining, so the loop goes on with the current count or ends
        // once it is negative.
        if (slot.remaining.compare_exchange_weak(remaining, remaining - 1)) {
            if (remaining == 0) {
                // The engine checks stream calls with their host text, as PortMidi's are.
                if (call != Call::Poll && call != Call::Read && call != Call::Write) {
                    CheckPm(slot.error.load());
                }
                std::string host;
                {
                    // Copied out so that the lock is not held during CheckPmStream.
                    std::lock_guard<std::mutex> lock(hostErrorMutex_);
                    host = hostErrorText_;
                }
                CheckPmStream(slot.error.load(), host.c_str());
            }
            return;
        }
    }
}

void VirtualPorts::FailCall(Call call, int error, int skip) {
    FailureSlot& slot = failures_[static_cast<int>(call)];
    // The error goes in before the count, because the count arms the slot and a call that takes it
    // must find the code there.
    slot.error = error;
    slot.remaining = std::max(skip, 0);
}

void VirtualPorts::SetHostErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(hostErrorMutex_);
    hostErrorText_ = text;
}

bool VirtualPorts::Feed(int device, MessageWord message) {
    return FeedAt(device, message, MonotonicNs());
}

bool VirtualPorts::FeedAt(int device, MessageWord message, int64_t timeNs) {
    Port* port = PortOf(device);
    if (port == nullptr || !port->input || !port->open) {
        return false;
    }
    std::lock_guard<std::mutex> lock(port->inputMutex);
    if (port->overflowPending) {
        return false;
    }
    // The message that finds the ring full is the one lost; the stored ones stay.
    if (port->count == port->ring.size()) {
        port->overflowPending = true;
        return false;
    }
    // The first free slot: with size 4, head 3 and count 2 it is (3 + 2) % 4 = 1.
    port->ring[(port->head + port->count) % port->ring.size()] = {message, timeNs};
    ++port->count;
    return true;
}

std::size_t VirtualPorts::WrittenCount(int device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->recordedCount.load(std::memory_order_acquire) : 0;
}

std::vector<VirtualPorts::RecordedEvent> VirtualPorts::Written(int device,
                                                               std::size_t first) const {
    const std::span<const RecordedEvent> view = WrittenView(device);
    if (first >= view.size()) {
        return {};
    }
    return {view.begin() + static_cast<std::ptrdiff_t>(first), view.end()};
}

// The span is in slot order. After six writes to a wrapping recorder of capacity 4 it holds writes
// 4, 5, 2, 3, while WrittenCount gives 6.
std::span<const VirtualPorts::RecordedEvent> VirtualPorts::WrittenView(int device) const {
    const Port* port = PortOf(device);
    if (port == nullptr || port->capacity == 0) {
        return {};
    }
    const std::size_t count =
        std::min(port->recordedCount.load(std::memory_order_acquire), port->capacity);
    return {port->recorded.get(), count};
}

void VirtualPorts::ClearWritten(int device) {
    if (Port* port = PortOf(device)) {
        // The room limit is left as it is; only the recording and the dropped count start again.
        port->recordedCount.store(0, std::memory_order_release);
        port->dropped = 0;
    }
}

void VirtualPorts::SetRecorderWrap(int device, bool wrap) {
    if (Port* port = PortOf(device)) {
        port->wrap = wrap;
    }
}

void VirtualPorts::SetRecordTimes(int device, bool recordTimes) {
    if (Port* port = PortOf(device)) {
        port->recordTimes = recordTimes;
    }
}

void VirtualPorts::LimitRoom(int device, std::optional<std::size_t> room) {
    if (Port* port = PortOf(device)) {
        port->roomLimit = room.value_or(std::numeric_limits<std::size_t>::max());
    }
}

std::size_t VirtualPorts::DroppedWrites(int device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->dropped.load() : 0;
}

bool VirtualPorts::IsOpen(int device) const {
    const Port* port = PortOf(device);
    return port != nullptr && port->open;
}

int VirtualPorts::OpenCount(int device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->openCount.load() : 0;
}

void VirtualPorts::Initialize() {
    CheckCall(Call::Initialize);
    if (nextDevices_.has_value()) {
        // The exchange empties nextDevices_, so a later Initialize without a new list keeps the
        // ports and their recordings.
        MakePorts(*std::exchange(nextDevices_, std::nullopt));
    }
}

void VirtualPorts::Terminate() {
    CheckCall(Call::Terminate);
}

std::vector<DeviceInfo> VirtualPorts::Devices() {
    CheckCall(Call::CountDevices);
    std::vector<DeviceInfo> devices;
    for (int d = 0; d < static_cast<int>(ports_.size()); ++d) {
        // Counted here and not in CheckCall, since this failure leaves out a device and does not
        // end the program. A skip of 1 leaves out device 1; the others keep their ids.
        FailureSlot& slot = failures_[static_cast<int>(Call::GetDeviceInfo)];
        int remaining = slot.remaining.load();
        if (remaining >= 0 && slot.remaining.compare_exchange_strong(remaining, remaining - 1) &&
            remaining == 0) {
            continue;  // as PortMidi gives no information: the device is left out
        }
        devices.push_back(Info(d));
    }
    return devices;
}

std::unique_ptr<MidiInput> VirtualPorts::OpenInput(const DeviceInfo& device,
                                                   const InputOptions& options) {
    CheckCall(Call::OpenInput);
    Port* port = PortOf(device.id);
    if (port == nullptr || !port->input || port->open) {
        // CheckPm does not return from this error, so port is not null below.
        CheckPm(kPmInvalidDeviceId);
    }
    {
        std::lock_guard<std::mutex> lock(port->inputMutex);
        port->ring.assign(options.bufferSize > 0 ? options.bufferSize : kPortMidiDefaultBufferSize,
                          {});
        port->head = 0;
        port->count = 0;
        port->overflowPending = false;
    }
    // Set only once the ring is ready: FeedAt tests open before it touches the ring.
    port->open = true;
    ++port->openCount;
    return std::make_unique<VirtualInput>(*this, *port);
}

std::unique_ptr<MidiOutput> VirtualPorts::OpenOutput(const DeviceInfo& device) {
    CheckCall(Call::OpenOutput);
    Port* port = PortOf(device.id);
    if (port == nullptr || port->input || port->open) {
        CheckPm(device.id < 0 ? kPmBadPtr : kPmInvalidDeviceId);
    }
    // The recording is not cleared, so a reopened output adds to what it wrote before.
    port->open = true;
    ++port->openCount;
    return std::make_unique<VirtualOutput>(*this, *port);
}

}  // namespace keytrig::midi
