#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::midi {

enum class PortBackend { PortMidi, Jack, Virtual };

// One device of a port list. `id` is the device's place in the list its ports gave; it
// stays valid until the next Initialize.
struct DeviceInfo {
    int id = -1;
    bool input = false;  // false: an output
    std::string name;    // as the backend names it, not yet made plain text
    PortBackend backend = PortBackend::PortMidi;
    bool own = false;  // a port this program registered itself (JACK)

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// An open input. Read is called by the engine's tick only.
class MidiInput {
  public:
    virtual ~MidiInput() = default;
    // The oldest message that arrived, or false when none is waiting.
    virtual bool Read(InputEvent& event) = 0;
    // Messages that came while the input had no room and were left out (never a key-up);
    // any thread.
    virtual uint64_t LeftOut() const { return 0; }
    // Of those, the clock pulses (F8): a follower's position counts them.
    virtual uint64_t ClockPulsesLeftOut() const { return 0; }
    // Inside an output's cycle a tick reads what arrived up to its own time; after this
    // call, made by the cycle's last tick, it reads on to the cycle's end, so that a clock
    // pulse after the last tick's frame still has its step written in that cycle.
    virtual void ReadOnToCycleEnd() {}
};

// One tick of an output's cycle. Times are on the output's timeline (its frames as
// nanoseconds), except `inputUpToNs`, which is CLOCK_MONOTONIC like other backends' input.
struct CycleTickTimes {
    int64_t idealNs;  // the tick's: a write due then goes at the tick's own frame
    // Input of other backends stamped up to this belongs to the tick (a port of the cycle's
    // own backend cuts its input at the tick's frame itself), and this added to such a
    // stamp puts it on the timeline.
    int64_t inputUpToNs;
    int64_t systemToTimelineNs;
    // For a cycle's last tick, where its buffer ends (a write due before it still goes in
    // this cycle), and the inputUpToNs of that end; 0 for the others.
    int64_t cycleEndNs;
    int64_t inputUpToCycleEndNs;
};

// The engine's side of an output that runs the ticks in a cycle of its own (JACK's process
// callback), called on that cycle's thread: neither may block, allocate or wait.
class CycleTicks {
  public:
    virtual ~CycleTicks() = default;
    // A cycle begins: how late its callback started against its period's ideal start
    // (negative: not measured, as in freewheel), and how many ticks it runs now.
    virtual void CycleBegins(int64_t latenessNs, int ticks) noexcept = 0;
    virtual void CycleTick(const CycleTickTimes& times) noexcept = 0;
};

// Whether an output of this device runs the ticks from its own cycle.
inline bool RunsItsOwnCycle(const DeviceInfo& device) {
    return device.backend == PortBackend::Jack;
}

// An open output. Write, Room and WriteGroup are called by the engine's tick only.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    // Sends one message, due at `dueNs` (CLOCK_MONOTONIC nanoseconds); an output that
    // sends at once ignores the time.
    virtual void Write(MessageWord message, int64_t dueNs) = 0;
    // How many messages the output can take now without failing or waiting.
    virtual std::size_t Room() const = 0;
    // All of `messages`, or none of them when there is not room for all: false then.
    virtual bool WriteGroup(std::span<const MessageWord> messages, int64_t dueNs);
    // Periods the output's server lost (JACK's xruns) since its ports were made, and the
    // steps written into them, which may not have arrived; any thread.
    struct LostPeriods {
        uint64_t periods = 0;
        uint64_t steps = 0;
    };
    virtual LostPeriods PeriodsLost() const { return {}; }
    // An output with a cycle of its own runs `ticks` from it from now on (nullptr: no
    // more, returning once no tick runs) and says true; the others say false.
    virtual bool DriveTicks(CycleTicks* ticks) {
        (void)ticks;
        return false;
    }
};

// Told when an open device goes away (a JACK server shutting down), from any thread,
// also a library's own; must return at once.
class DeviceLossListener {
  public:
    virtual ~DeviceLossListener() = default;
    virtual void OnDeviceLost(const char* text) noexcept = 0;
};

// Told when devices of a list that can change by itself (JACK's ports) appeared, went or
// were renamed, from any thread, also a library's own; must return at once. The list is
// read again with MidiPorts::Refresh, on the user-interface thread.
class PortsChangeListener {
  public:
    virtual ~PortsChangeListener() = default;
    virtual void OnPortsChanged() noexcept = 0;
};

struct InputOptions {
    int32_t bufferSize = 0;  // messages held before a read; 0: the backend's default
    // Stamp input with PortTime's clock instead of the ports' own (the tick runs on it).
    bool portTimeClock = false;
};

// A set of MIDI devices behind one interface: PortMidi's, JACK's, in-memory ones. A
// failed device call ends the program with the backend's message, as PortMidi's do;
// what a backend reports instead (a lost device, a full output) is said where it is.
class MidiPorts {
  public:
    virtual ~MidiPorts() = default;

    // Reads the device list; Terminate ends it, and Initialize after it lists the devices
    // there are then (a rescan). Only while no device is open.
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;
    virtual std::vector<DeviceInfo> Devices() = 0;

    // A device of this list that is not open yet.
    virtual std::unique_ptr<MidiInput> OpenInput(const DeviceInfo& device,
                                                 const InputOptions& options) = 0;
    virtual std::unique_ptr<MidiOutput> OpenOutput(const DeviceInfo& device) = 0;

    // Where losses of open devices are reported; nullptr for nowhere.
    virtual void SetLossListener(DeviceLossListener* listener) { (void)listener; }

    // Where news of ports that come and go is told; nullptr for nowhere.
    virtual void SetChangeListener(PortsChangeListener* listener) { (void)listener; }
    // Reads anew the devices that come and go by themselves, keeping open devices open;
    // Devices then lists them. Nothing for lists that change only at Initialize.
    virtual void Refresh() {}

    // Why the last Initialize could not reach devices that are there (a JACK server that
    // refused us), for the user; empty when nothing went wrong.
    virtual std::string Problem() const { return {}; }
};

}  // namespace keytrig::midi
