#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"
#include "keytrig/midi/port/SpscRing.h"

// libjack's handles, declared as its own header does, so that only this folder's code
// includes it.
struct _jack_client;
struct _jack_port;

namespace keytrig::midi {

// The heaviest tick writes 128 keys x 59 messages; the output ring holds that plus as
// much again for the period in which the process callback has not drained it yet.
inline constexpr std::size_t kHeaviestTickMessages = 7552;
inline constexpr std::size_t kJackOutputRingSize = 2 * kHeaviestTickMessages;
inline constexpr std::size_t kJackInputRingSize = 2 * kHeaviestTickMessages;
// A write made outside the process callback's ticks leaves one JACK period plus this
// margin after its due time, so a writer that runs up to this late still meets the period
// its messages belong to. The engine's ticks run inside the callback and need none.
inline constexpr int64_t kJackLatencyMarginNs = 2'000'000;
// Grid points the callback runs late (after an xrun) before the grid moves to the cycle.
inline constexpr int kJackMaxCatchUpTicks = 50;
// PipeWire's libjack takes more MIDI into a period's port buffer than it delivers: past
// 4,092 bytes of messages it drops the whole period's. What one period writes stays below.
inline constexpr std::size_t kPipeWireBytesPerPeriod = 4092;
// Real-time and song-position messages kept while the input ring is full.
inline constexpr std::size_t kJackRealTimeRingSize = 4096;

inline constexpr const char* kJackClientName = "keytrig";
inline constexpr const char* kJackInPortName = "midi_in";
inline constexpr const char* kJackOutPortName = "midi_out";
// The name that always means this program's own port, whatever name JACK gave its client
// ("keytrig-01" for a second instance): "keytrig:midi_in" and "keytrig:midi_out".
inline constexpr const char* kJackOwnClientAlias = "keytrig";

class JackPorts;

// What one client's callbacks are given. Once retired they return at once: a client whose
// server went away is dropped without libjack joining its threads, and may still be in a
// callback while the user-interface thread opens the next client.
struct JackClientContext {
    JackPorts* ports;
    std::atomic<bool> retired{false};
    std::atomic<int> inside{0};  // callbacks running now
};

// While a JACK server runs (never started by us), the client "keytrig" with its input and
// output port, and one device per MIDI port of other clients. Opening another client's
// port connects ours to it; connections made from outside are kept.
//
// While the engine's output is a JACK port, the process callback runs the engine's ticks
// (DriveTicks): each cycle the ticks of a 1 ms grid counted in frames whose points fall
// in it, each reading the input up to its frame and writing at its own frame, so output
// leaves one period after its tick. Writes from outside the callback are placed at their
// due time plus one period and a margin. The callback never allocates, locks or waits:
// single-writer single-reader rings stand between it and other threads.
class JackPorts final : public MidiPorts {
  public:
    struct Sizes {
        std::size_t outputRing = kJackOutputRingSize;
        std::size_t inputRing = kJackInputRingSize;
    };
    struct PortItem {
        std::string portName;  // "client:port"
        bool input;            // a device of the Midi In menu
        bool own;              // Keytrig's own port
    };

    JackPorts();
    explicit JackPorts(Sizes sizes);
    ~JackPorts() override;
    JackPorts(const JackPorts&) = delete;
    JackPorts& operator=(const JackPorts&) = delete;

    // User-interface thread. Empty while no server runs; listed at Initialize.
    const std::vector<PortItem>& PortItems() const { return items_; }
    bool Connected() const;  // a client is open and its server has not gone away
    std::string ClientName() const;
    // The fixed output latency of the engine's ticks in frames (one period), as reported to
    // JACK; 0 without a client.
    uint32_t LatencyFrames() const { return latencyFrames_.load(std::memory_order_relaxed); }
    // The frame time of the input event read last.
    uint32_t LastInputFrame() const { return lastInputFrame_.load(std::memory_order_relaxed); }
    // Grid points given up because a cycle came too late to run them, and cycles that
    // ran ticks, since the ports were made; any thread.
    uint64_t DroppedTicks() const { return droppedTicks_.load(std::memory_order_relaxed); }
    uint64_t TickingCycles() const { return tickingCycles_.load(std::memory_order_relaxed); }
    // Periods the server ran no process callback of ours in (a client it found late or
    // starved): the MIDI that came in during them is lost on the server's side; any thread.
    uint64_t MissedCycles() const { return missedCycles_.load(std::memory_order_relaxed); }
    // The frame the period of the last process callback ended at: the input up to it is in
    // the rings, and the output due before it in JACK's buffers; any thread.
    uint32_t CycleEndFrame() const { return cycleEndFrame_.load(std::memory_order_acquire); }

    // Initialize opens a client when none is connected (again after a shutdown) and lists
    // the ports. Terminate keeps a live client, so that connections made from outside
    // outlast a rescan, and closes one whose server went away.
    void Initialize() override;
    void Terminate() override;
    std::vector<DeviceInfo> Devices() override;
    std::unique_ptr<MidiInput> OpenInput(const DeviceInfo& device,
                                         const InputOptions& options) override;
    std::unique_ptr<MidiOutput> OpenOutput(const DeviceInfo& device) override;
    void SetLossListener(DeviceLossListener* listener) override;
    void SetChangeListener(PortsChangeListener* listener) override;
    void Refresh() override;
    std::string Problem() const override { return problem_; }

  private:
    friend class JackInput;
    friend class JackOutput;
    friend struct JackCallbacks;
    struct OutEvent {
        // A tick's write: the frame it is due at. A write from outside the callback: the
        // time (JACK's clock), which the callback turns into a frame with its cycle's times.
        uint64_t dueUs;  // 0 for a tick's write
        uint32_t frame;
        MessageWord message;
        bool stepStart = false;  // the first message of a step (a group)
    };
    // The callback's 1 ms grid: tick n at frame anchorFrame + floor(n x rate / 1000) and at
    // anchorNs + n ms on the ticks' timeline (the frames as nanoseconds, anchored on the
    // system clock when the grid began). The anchor moves on by a second (`rate` frames)
    // each second, so the numbers stay small and the grid exact.
    struct FrameGrid {
        uint32_t anchorFrame = 0;
        int64_t anchorNs = 0;
        int64_t next = 0;  // the next tick to run
        uint32_t rate = 0;

        uint32_t FrameOf(int64_t tick) const {
            return anchorFrame + static_cast<uint32_t>(tick * rate / 1000);
        }
        // The ticks before `frame` (its first tick past or at it), counted from the anchor.
        int64_t TicksBefore(uint32_t frame) const {
            const int64_t frames = static_cast<int32_t>(frame - anchorFrame);
            return frames <= 0 ? 0 : (frames * 1000 + rate - 1) / rate;
        }
        int64_t NsOf(uint32_t frame) const {
            return anchorNs + static_cast<int64_t>(static_cast<int32_t>(frame - anchorFrame)) *
                                  1'000'000'000 / rate;
        }
    };
    // One cycle's times, as the callback reads them.
    struct Cycle {
        uint32_t frames;
        uint32_t startFrame;
        int64_t startNs;   // CLOCK_MONOTONIC, JACK's estimate of the period's start
        uint64_t startUs;  // the same on JACK's clock, and the next period's
        uint64_t nextUs;
        bool freewheel;
        bool timed;  // JACK gave the cycle's times
    };
    struct InEvent {
        uint32_t frame;
        int64_t timeNs;  // CLOCK_MONOTONIC
        MessageWord message;
    };
    // One per direction.
    struct Side {
        _jack_port* port = nullptr;
        std::atomic<bool> open{false};
        std::string connectedTo;  // the other client's port a choice connected, if any
    };

    void OpenClient();
    void CloseClient();
    void RetireContext();
    void ListPorts();
    void UpdateLatency();
    void ReportLoss(const char* text) noexcept;
    void WaitOutReports() const;
    void ReportChange() noexcept;
    // JACK's notification thread: a port of any client appeared or is going.
    void NoteRegistration(uint32_t portId, bool registered);
    bool Going(std::string_view portName);
    bool OpenSide(Side& side, const DeviceInfo& device, bool input);

    void DriveTicks(CycleTicks* ticks);
    // The grid's ticks of this cycle: the first to run and how many, after anchoring the
    // grid, catching up late points or moving it past them.
    int PlanTicks(const Cycle& cycle) noexcept;
    void RunTicks(CycleTicks& ticks, const Cycle& cycle, int count, int64_t enteredNs) noexcept;
    void ProcessInput(const Cycle& cycle, bool gridStamps) noexcept;
    // The callback's side of a full input ring: keeps what must not be lost, counts the rest.
    void KeepFromFullRing(const InEvent& event) noexcept;
    // The reader's side: an owed key-up, or a kept real-time message; false when none.
    bool TakeKept(InEvent& event);
    // Returns how many steps began in this cycle's buffer.
    uint32_t ProcessOutput(const Cycle& cycle) noexcept;
    // After each cycle: how it came (a skipped frame count, a callback late by periods),
    // and, once the server has reported an xrun, what it may have cost.
    void NoteCycle(const Cycle& cycle, int64_t enteredNs, uint32_t steps) noexcept;
    void CountLostPeriods(uint64_t periods, uint64_t steps) noexcept;
    // What the output ring keeps of a write due at `dueNs`.
    OutEvent DueEvent(int64_t dueNs, MessageWord message) const;
    // Where in this cycle's buffer an event goes, from the cycle's start (negative: late);
    // at or past the cycle's frames: a later cycle's.
    int64_t FromCycleStart(const OutEvent& event, const Cycle& cycle) const;

    _jack_client* client_ = nullptr;
    std::unique_ptr<JackClientContext> context_;  // the open client's
    // Dropped clients' contexts: their threads are never joined, so these outlive them.
    std::vector<std::unique_ptr<JackClientContext>> droppedContexts_;
    std::atomic<bool> serverGone_{false};
    std::atomic<DeviceLossListener*> lossListener_{nullptr};
    std::atomic<PortsChangeListener*> changeListener_{nullptr};
    std::atomic<int> reporting_{0};  // reports to a listener under way
    Side in_;
    Side out_;
    std::vector<PortItem> items_;
    // Ports whose removal JACK has told of. PipeWire's libjack still lists a port while its
    // unregistration callback runs and drops it only afterwards, so a listing made meanwhile
    // (the window's, at once on the news) leaves these out; a port of such a name that
    // registers again is told of, and taken off.
    std::mutex goingMutex_;
    std::vector<std::string> goingPorts_;
    std::string problem_;  // why a running server could not be joined
    SpscRing<OutEvent> outRing_;
    SpscRing<InEvent> inRing_;
    // What a full input ring must not lose: each channel's key-ups (a bit per key) and the
    // real-time and song-position messages, taken by the reader once the ring is empty.
    std::atomic<uint32_t> owedKeyUps_[16][4] = {};
    std::atomic<bool> keyUpsOwed_{false};
    SpscRing<InEvent> realTimeRing_;
    std::atomic<uint64_t> inputLeftOut_{0};
    std::atomic<uint64_t> pulsesLeftOut_{0};  // of those, clock pulses
    // Xruns: reported on JACK's notification thread, matched by the callback's thread to
    // the cycle that came late (its entry more than kLateCyclePeriods after the one before)
    // among the last kRecentCycles, and counted as lost periods with the steps in them.
    static constexpr int kRecentCycles = 4;
    static constexpr int kLateCyclePeriods = 2;
    struct CycleRecord {
        int32_t jumpFrames;  // frames the cycle started past where the one before ended
        bool late;
        bool counted;
        uint32_t steps;
    };
    std::atomic<uint64_t> xrunsReported_{0};
    uint64_t xrunsTaken_ = 0;
    CycleRecord recent_[kRecentCycles] = {};
    int recentNext_ = 0;
    int xrunSearch_ = 0;   // cycles left to find the late cycle of a reported xrun
    int quietCycles_ = 0;  // after one is counted, further reports are the same xrun's
    uint32_t nextCycleFrame_ = 0;
    int64_t lastCycleEntered_ = 0;
    std::atomic<uint64_t> periodsLost_{0};
    std::atomic<uint64_t> stepsMaybeLost_{0};
    std::atomic<int64_t> latencyNs_{0};
    std::atomic<uint32_t> latencyFrames_{0};
    std::atomic<uint32_t> sampleRate_{0};
    std::atomic<uint32_t> lastInputFrame_{0};
    std::atomic<bool> freewheeling_{false};
    // The engine whose ticks the callback runs, and whether the callback runs them now.
    std::atomic<CycleTicks*> cycleTicks_{nullptr};
    std::atomic<int> ticking_{0};
    std::atomic<bool> gridReset_{true};  // anchor anew at the next ticking cycle
    std::atomic<uint64_t> droppedTicks_{0};
    std::atomic<uint64_t> tickingCycles_{0};
    std::atomic<uint64_t> missedCycles_{0};
    std::atomic<uint32_t> cycleEndFrame_{0};
    // The callback's thread only: the grid, and the tick it runs now with the last frame
    // its input is read up to.
    FrameGrid grid_;
    std::atomic<bool> inTick_{false};
    uint32_t tickFrame_ = 0;
    uint32_t readLimitFrame_ = 0;
    uint32_t cycleLastFrame_ = 0;
    int64_t tickIdealNs_ = 0;
    int64_t jackClockOffsetUs_ = 0;          // JACK's clock minus CLOCK_MONOTONIC
    std::size_t bytesPerPeriod_ = SIZE_MAX;  // what one period may carry (PipeWire's less)
};

}  // namespace keytrig::midi
