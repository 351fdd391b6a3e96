/*
 * Stands in for PortMidi's calls with ports held in memory. A device id is an index into the port
 * list, and the stream handle given out at open is the port's own address. On an input, messages
 * go from Feed through a mutex-guarded ring to Poll and Read; on an output, Write stores them in
 * an array that Written and WrittenView read back. Calls that have a Call value first ask Fails
 * whether an armed failure is due. A list given to ReplaceDevices waits until Initialize rebuilds
 * the ports.
 */
#include "keytrig/midi/virtual/VirtualMidiBackend.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "keytrig/clock/FastClock.h"

namespace keytrig::engine {

// Each port lives in its own heap allocation, since its address serves as the stream handle and
// info.name points into its name. Moving ports into the vector by value would break both.
struct VirtualMidiBackend::Port {
    std::string name;
    PmDeviceInfo info{};
    std::atomic<bool> open{false};
    std::atomic<int> openCount{0};

    // Input: a ring of the stream's buffer size. While an overflow is pending nothing new
    // is taken in; the reader meets pmBufferOverflow once the events before it are read.
    std::mutex inputMutex;
    // Empty until OpenInput sizes it, so it may be indexed only once the port has been opened.
    std::vector<PmMessage> ring;
    std::size_t head = 0;
    std::size_t count = 0;
    bool overflowPending = false;

    // Output: single writer. recordedCount counts every recorded write; with wrap on,
    // write n lands at n modulo capacity.
    std::unique_ptr<RecordedEvent[]> recorded;
    // Stays 0 for an input, which is how the readers of recordings tell that there is no storage
    // to look at.
    std::size_t capacity = 0;
    std::atomic<std::size_t> recordedCount{0};
    std::atomic<std::size_t> dropped{0};
    std::atomic<bool> wrap{false};
    std::atomic<bool> recordTimes{true};
};

// A capacity of 0 is raised to 1, because Write takes the write number modulo the capacity.
VirtualMidiBackend::VirtualMidiBackend(const std::vector<Device>& devices,
                                       std::size_t outputCapacity)
    : outputCapacity_(std::max<std::size_t>(outputCapacity, 1)) {
    MakePorts(devices);
}

// Destroys the old ports first, so stream handles, PmDeviceInfo pointers and views taken from them
// dangle afterwards.
void VirtualMidiBackend::MakePorts(const std::vector<Device>& devices) {
    ports_.clear();
    ports_.reserve(devices.size());
    for (const Device& device : devices) {
        auto port = std::make_unique<Port>();
        port->name = device.name;
        port->info.structVersion = 200;
        port->info.interf = "Virtual";
        port->info.name = port->name.c_str();
        port->info.input = device.input ? 1 : 0;
        port->info.output = device.input ? 0 : 1;
        if (!device.input) {
            port->capacity = outputCapacity_;
            // The elements start uninitialised, so readers must stop at the smaller of
            // recordedCount and capacity.
            port->recorded = std::make_unique_for_overwrite<RecordedEvent[]>(port->capacity);
        }
        ports_.push_back(std::move(port));
    }
}

VirtualMidiBackend::~VirtualMidiBackend() = default;

// Only stores the list; the current ports stay usable until Initialize. A second call before then
// replaces the first list.
void VirtualMidiBackend::ReplaceDevices(const std::vector<Device>& devices) {
    nextDevices_ = devices;
}

VirtualMidiBackend::Port* VirtualMidiBackend::PortOf(PmDeviceID device) const {
    if (device < 0 || static_cast<std::size_t>(device) >= ports_.size()) {
        return nullptr;
    }
    return ports_[static_cast<std::size_t>(device)].get();
}

// Compares the handle with known addresses and doesn't dereference it, so null or an unknown
// pointer gives nullptr. So does a port that is closed or runs in the other direction.
VirtualMidiBackend::Port* VirtualMidiBackend::PortOf(PortMidiStream* stream, bool wantInput) const {
    for (const auto& port : ports_) {
        if (port.get() == stream) {
            const bool isInput = port->info.input != 0;
            return port->open && isInput == wantInput ? port.get() : nullptr;
        }
    }
    return nullptr;
}

// Counts down the slot for this call and reports true once, when the count was 0. With skip 2 the
// count goes 2, 1, 0, -1: two calls pass, the third gets the error, and later ones find -1 and
// pass.
bool VirtualMidiBackend::Fails(Call call, PmError* error) {
    FailureSlot& slot = failures_[static_cast<int>(call)];
    int remaining = slot.remaining.load();
    while (remaining >= 0) {
        // A failed exchange reloads remaining, so threads making the same call each take their own
        // step of the countdown.
        if (slot.remaining.compare_exchange_weak(remaining, remaining - 1)) {
            if (remaining == 0) {
                *error = static_cast<PmError>(slot.error.load());
                return true;
            }
            return false;
        }
    }
    return false;
}

void VirtualMidiBackend::FailCall(Call call, PmError error, int skip) {
    FailureSlot& slot = failures_[static_cast<int>(call)];
    // The error is stored before the count that arms it, so a thread that sees the new count also
    // finds its error.
    slot.error = error;
    slot.remaining = std::max(skip, 0);
}

void VirtualMidiBackend::SetHostErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(hostErrorMutex_);
    hostErrorText_ = text;
}

bool VirtualMidiBackend::Feed(PmDeviceID device, PmMessage message) {
    Port* port = PortOf(device);
    if (port == nullptr || port->info.input == 0 || !port->open) {
        return false;
    }
    // Taken after the open check because Read and OpenInput change head, count and the ring under
    // the same lock.
    std::lock_guard<std::mutex> lock(port->inputMutex);
    if (port->overflowPending) {
        return false;
    }
    // This message is lost, and so are later ones until Read has emptied the ring and reported the
    // overflow.
    if (port->count == port->ring.size()) {
        port->overflowPending = true;
        return false;
    }
    // The free slot lies count places after head. With size 4, head 3 and count 2 it is (3 + 2) %
    // 4 = 1.
    port->ring[(port->head + port->count) % port->ring.size()] = message;
    ++port->count;
    return true;
}

std::size_t VirtualMidiBackend::WrittenCount(PmDeviceID device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->recordedCount.load(std::memory_order_acquire) : 0;
}

// first is a place in storage, not a write number. After 6 writes to a wrapping recorder of
// capacity 4, the storage holds writes 4, 5, 2, 3 in that order. A first at or past the end gives
// an empty result.
std::vector<VirtualMidiBackend::RecordedEvent> VirtualMidiBackend::Written(
    PmDeviceID device, std::size_t first) const {
    std::vector<RecordedEvent> events;
    const Port* port = PortOf(device);
    if (port == nullptr || port->capacity == 0) {
        return events;
    }
    const std::size_t count =
        std::min(port->recordedCount.load(std::memory_order_acquire), port->capacity);
    for (std::size_t i = first; i < count; ++i) {
        events.push_back(port->recorded[i]);
    }
    return events;
}

std::span<const VirtualMidiBackend::RecordedEvent> VirtualMidiBackend::WrittenView(
    PmDeviceID device) const {
    const Port* port = PortOf(device);
    if (port == nullptr || port->capacity == 0) {
        return {};
    }
    // The acquire load pairs with the release store in Write, so the events below the count are
    // complete when seen here.
    const std::size_t count =
        std::min(port->recordedCount.load(std::memory_order_acquire), port->capacity);
    return {port->recorded.get(), count};
}

void VirtualMidiBackend::ClearWritten(PmDeviceID device) {
    if (Port* port = PortOf(device)) {
        port->recordedCount.store(0, std::memory_order_release);
        port->dropped = 0;
    }
}

void VirtualMidiBackend::SetRecorderWrap(PmDeviceID device, bool wrap) {
    if (Port* port = PortOf(device)) {
        port->wrap = wrap;
    }
}

void VirtualMidiBackend::SetRecordTimes(PmDeviceID device, bool recordTimes) {
    if (Port* port = PortOf(device)) {
        port->recordTimes = recordTimes;
    }
}

std::size_t VirtualMidiBackend::DroppedWrites(PmDeviceID device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->dropped.load() : 0;
}

bool VirtualMidiBackend::IsOpen(PmDeviceID device) const {
    const Port* port = PortOf(device);
    return port != nullptr && port->open;
}

int VirtualMidiBackend::OpenCount(PmDeviceID device) const {
    const Port* port = PortOf(device);
    return port != nullptr ? port->openCount.load() : 0;
}

// An armed failure returns before the pending list is touched, so a later Initialize still applies
// it.
PmError VirtualMidiBackend::Initialize() {
    PmError error;
    if (Fails(Call::Initialize, &error)) {
        return error;
    }
    if (nextDevices_.has_value()) {
        // Taking the list out leaves the optional empty. Without that, each later Initialize would
        // rebuild the ports and lose their recordings.
        MakePorts(*std::exchange(nextDevices_, std::nullopt));
    }
    return pmNoError;
}

// Ports, their open flags and their recordings are left as they are, so they can still be
// inspected afterwards.
PmError VirtualMidiBackend::Terminate() {
    PmError error;
    return Fails(Call::Terminate, &error) ? error : pmNoError;
}

int VirtualMidiBackend::CountDevices() {
    PmError error;
    if (Fails(Call::CountDevices, &error)) {
        // PortMidi's error codes are negative, so the caller can tell this result from a count.
        return error;
    }
    return static_cast<int>(ports_.size());
}

const PmDeviceInfo* VirtualMidiBackend::GetDeviceInfo(PmDeviceID id) {
    PmError error;
    if (Fails(Call::GetDeviceInfo, &error)) {
        // The armed error code itself is lost here, since the result can only be a pointer.
        return nullptr;
    }
    Port* port = PortOf(id);
    if (port == nullptr) {
        return nullptr;
    }
    // The opened field is refreshed only by this call; a pointer kept from earlier doesn't follow
    // an open or close by itself.
    port->info.opened = port->open ? 1 : 0;
    return &port->info;
}

PmError VirtualMidiBackend::OpenInput(PortMidiStream** stream, PmDeviceID device, void*,
                                      int32_t bufferSize, PmTimeProcPtr, void*) {
    PmError error;
    if (Fails(Call::OpenInput, &error)) {
        return error;
    }
    Port* port = PortOf(device);
    // A device that is already open is refused with the same code as an unknown one, so a port has
    // one stream at a time.
    if (port == nullptr || port->info.input == 0 || port->open) {
        return pmInvalidDeviceId;
    }
    {
        std::lock_guard<std::mutex> lock(port->inputMutex);
        // Messages left from an earlier open are discarded with the old ring.
        port->ring.assign(bufferSize > 0 ? bufferSize : kPortMidiDefaultBufferSize, 0);
        port->head = 0;
        port->count = 0;
        port->overflowPending = false;
    }
    // Set after the ring has its size, because Feed checks this flag and then takes a modulo by
    // that size.
    port->open = true;
    ++port->openCount;
    *stream = port;
    return pmNoError;
}

PmError VirtualMidiBackend::OpenOutput(PortMidiStream** stream, PmDeviceID device, void*, int32_t,
                                       PmTimeProcPtr, void*, int32_t) {
    PmError error;
    if (Fails(Call::OpenOutput, &error)) {
        return error;
    }
    Port* port = PortOf(device);
    if (port == nullptr || port->info.output == 0 || port->open) {
        return pmInvalidDeviceId;
    }
    // The recording isn't cleared, so writes from several opens of one output follow each other in
    // it.
    port->open = true;
    ++port->openCount;
    *stream = port;
    return pmNoError;
}

PmError VirtualMidiBackend::Close(PortMidiStream* stream) {
    PmError error;
    if (Fails(Call::Close, &error)) {
        return error;
    }
    // The direction isn't known from the handle, so both are tried. Closing twice gives pmBadPtr,
    // as PortOf finds open ports only.
    Port* port = PortOf(stream, true);
    if (port == nullptr) {
        port = PortOf(stream, false);
    }
    if (port == nullptr) {
        return pmBadPtr;
    }
    port->open = false;
    return pmNoError;
}

PmError VirtualMidiBackend::Poll(PortMidiStream* stream) {
    PmError error;
    if (Fails(Call::Poll, &error)) {
        return error;
    }
    Port* port = PortOf(stream, true);
    if (port == nullptr) {
        return pmBadPtr;
    }
    std::lock_guard<std::mutex> lock(port->inputMutex);
    // A pending overflow counts as data; otherwise a reader that polls first would not make the
    // Read that reports and clears it.
    return port->count > 0 || port->overflowPending ? pmGotData : pmNoData;
}

int VirtualMidiBackend::Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    PmError error;
    if (Fails(Call::Read, &error)) {
        return error;
    }
    Port* port = PortOf(stream, true);
    if (port == nullptr) {
        return pmBadPtr;
    }
    std::lock_guard<std::mutex> lock(port->inputMutex);
    int32_t read = 0;
    while (read < length && port->count > 0) {
        buffer[read].message = port->ring[port->head];
        buffer[read].timestamp = 0;
        port->head = (port->head + 1) % port->ring.size();
        --port->count;
        ++read;
    }
    // Reported only when no event was read. With a ring of 2 and three messages fed, a Read of
    // length 8 returns 2, the next pmBufferOverflow, and the one after that 0. Clearing the flag
    // lets Feed accept messages again.
    if (read == 0 && port->overflowPending) {
        port->overflowPending = false;
        return pmBufferOverflow;
    }
    return read;
}

PmError VirtualMidiBackend::Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    PmError error;
    if (Fails(Call::Write, &error)) {
        return error;
    }
    Port* port = PortOf(stream, false);
    if (port == nullptr) {
        return pmBadPtr;
    }
    for (int32_t i = 0; i < length; ++i) {
        // Relaxed is enough, since the single writer is reading back its own last store.
        const std::size_t total = port->recordedCount.load(std::memory_order_relaxed);
        if (total >= port->capacity && !port->wrap) {
            // A drop is no error to the caller: the loop goes on to count the remaining events
            // too, and Write still returns pmNoError.
            ++port->dropped;
            continue;
        }
        const int64_t timeNs =
            port->recordTimes.load(std::memory_order_relaxed) ? SteadyNowNs() : 0;
        port->recorded[total % port->capacity] = RecordedEvent{buffer[i].message, timeNs};
        // Published after the event is in place, so a reader that sees the new count doesn't see a
        // half-written event.
        port->recordedCount.store(total + 1, std::memory_order_release);
    }
    return pmNoError;
}

const char* VirtualMidiBackend::GetErrorText(PmError error) {
    return Pm_GetErrorText(error);
}

void VirtualMidiBackend::GetHostErrorText(char* message, unsigned int length) {
    // A length of 0 leaves no room for the terminator, and length - 1 would wrap to a huge value.
    if (length == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(hostErrorMutex_);
    // Longer text is cut to fit: with length 4, three characters are copied and the terminator
    // takes the fourth.
    const std::size_t n = std::min<std::size_t>(hostErrorText_.size(), length - 1);
    std::memcpy(message, hostErrorText_.data(), n);
    message[n] = '\0';
}

}  // namespace keytrig::engine
