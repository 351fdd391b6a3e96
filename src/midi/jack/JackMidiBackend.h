#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/port/SpscRing.h"

namespace keytrig::engine {

// The heaviest tick writes 128 keys x 59 messages; the output ring holds that plus as
// much again for the period in which the process callback has not drained it yet.
inline constexpr std::size_t kHeaviestTickMessages = 7552;
inline constexpr std::size_t kJackOutputRingSize = 2 * kHeaviestTickMessages;
inline constexpr std::size_t kJackInputRingSize = 2 * kHeaviestTickMessages;
// Output leaves one JACK period plus this margin after its tick's ideal time, so a tick
// whose thread wakes up to this late still meets the period its messages belong to.
inline constexpr int64_t kJackLatencyMarginNs = 2'000'000;

inline constexpr const char* kJackClientName = "keytrig";
inline constexpr const char* kJackInPortName = "midi_in";
inline constexpr const char* kJackOutPortName = "midi_out";

class JackMidiBackend;

// What one client's callbacks are given. Once retired they return at once: a client whose
// server went away is dropped without libjack joining its threads, and may still be in a
// callback while the user-interface thread opens the next client.
struct JackClientContext {
    JackMidiBackend* backend;
    std::atomic<bool> retired{false};
    std::atomic<int> inside{0};  // callbacks running now
};

// PortMidi's devices (from `base`) and, while a JACK server runs, the JACK items: Keytrig's
// own input and output port and one item per MIDI port of other clients. JACK items are
// numbered from kFirstJackDevice and not counted by CountDevices, so PortMidi's numbering
// and menu ids stay as they are. Opening an item of another client connects Keytrig's
// port to it; connections made from outside are kept.
//
// Writes are stamped with the tick's ideal time plus the latency and placed at that
// frame by the process callback, which never allocates, locks or waits: single-writer
// single-reader rings stand between it and the tick.
class JackMidiBackend final : public MidiBackend {
  public:
    struct Sizes {
        std::size_t outputRing = kJackOutputRingSize;
        std::size_t inputRing = kJackInputRingSize;
    };
    struct PortItem {
        std::string portName;  // "client:port"
        std::string menuName;  // "JACK: client:port"
        bool input;            // an item of the Midi In menu
        bool own;              // Keytrig's own port
        PmDeviceInfo info;
    };

    explicit JackMidiBackend(MidiBackend& base);
    JackMidiBackend(MidiBackend& base, Sizes sizes);
    ~JackMidiBackend() override;
    JackMidiBackend(const JackMidiBackend&) = delete;
    JackMidiBackend& operator=(const JackMidiBackend&) = delete;

    // User-interface thread. Empty while no server runs; listed at Initialize.
    const std::vector<PortItem>& PortItems() const { return items_; }
    bool Connected() const;  // a client is open and its server has not gone away
    std::string ClientName() const;
    // The fixed output latency in frames, as reported to JACK; 0 without a client.
    uint32_t LatencyFrames() const { return latencyFrames_.load(std::memory_order_relaxed); }
    // The frame time of the input event read last.
    uint32_t LastInputFrame() const { return lastInputFrame_.load(std::memory_order_relaxed); }

    // Initialize opens a client when none is connected (again after a shutdown) and lists
    // the ports. Terminate keeps a live client, so that connections made from outside
    // outlast a rescan, and closes one whose server went away.
    PmError Initialize() override;
    PmError Terminate() override;
    int CountDevices() override;
    const PmDeviceInfo* GetDeviceInfo(PmDeviceID id) override;
    PmError OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                      int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) override;
    PmError OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                       int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                       int32_t latency) override;
    PmError Close(PortMidiStream* stream) override;
    PmError Poll(PortMidiStream* stream) override;
    int Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    PmError Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    const char* GetErrorText(PmError error) override;
    void GetHostErrorText(char* message, unsigned int length) override;

  private:
    struct OutEvent {
        jack_time_t timeUs;  // JACK's clock
        PmMessage message;
    };
    struct InEvent {
        jack_nframes_t frame;
        jack_time_t timeUs;
        PmMessage message;
    };
    // One per direction; its address is the stream handle.
    struct Side {
        jack_port_t* port = nullptr;
        std::atomic<bool> open{false};
        std::string connectedTo;  // the other client's port the menu connected, if any
    };

    void OpenClient();
    void CloseClient();
    void RetireContext();
    void ListPorts();
    void UpdateLatency();
    PmError OpenSide(Side& side, PmDeviceID device, bool input, PortMidiStream** stream);
    const PortItem* Item(PmDeviceID device) const;
    bool IsIn(PortMidiStream* stream) const {
        return stream == reinterpret_cast<const void*>(&in_);
    }
    bool IsOut(PortMidiStream* stream) const {
        return stream == reinterpret_cast<const void*>(&out_);
    }

    static int OnProcess(jack_nframes_t frames, void* context) noexcept;
    static void OnShutdown(jack_status_t code, const char* reason, void* context) noexcept;
    static int OnBufferSize(jack_nframes_t frames, void* context) noexcept;
    static void OnLatency(jack_latency_callback_mode_t mode, void* context) noexcept;
    void ProcessInput(jack_nframes_t frames, jack_nframes_t cycleStart) noexcept;
    void ProcessOutput(jack_nframes_t frames, jack_time_t cycleStartUs,
                       jack_time_t nextCycleUs) noexcept;

    MidiBackend& base_;
    jack_client_t* client_ = nullptr;
    std::unique_ptr<JackClientContext> context_;  // the open client's
    // Dropped clients' contexts: their threads are never joined, so these outlive them.
    std::vector<std::unique_ptr<JackClientContext>> droppedContexts_;
    std::atomic<bool> serverGone_{false};
    Side in_;
    Side out_;
    std::vector<PortItem> items_;
    SpscRing<OutEvent> outRing_;
    SpscRing<InEvent> inRing_;
    std::atomic<bool> inputOverflowed_{false};
    std::atomic<int64_t> latencyNs_{0};
    std::atomic<uint32_t> latencyFrames_{0};
    std::atomic<uint32_t> lastInputFrame_{0};
    int64_t jackClockOffsetUs_ = 0;  // JACK's clock minus CLOCK_MONOTONIC
};

// The JACK backend when it is the one in use, else nullptr.
JackMidiBackend* ActiveJackBackend();

}  // namespace keytrig::engine
