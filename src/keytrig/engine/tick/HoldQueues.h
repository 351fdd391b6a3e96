#pragma once

#include <cstdint>

namespace keytrig::engine {

// The stop request the user-interface thread sends, and the sequencer's acknowledgement.
inline constexpr int32_t kStopRequest = 1000;
inline constexpr long kEngineQueueLength = 32;  // messages of one int32_t each

// PortMidi's two single-reader single-writer queues between the user-interface thread
// and the tick: toEngineQueue carries the stop request, fromEngineQueue its
// acknowledgement. Every queue call is checked as a PortMidi call is.
class HoldQueues {
  public:
    HoldQueues() = default;
    ~HoldQueues() { DestroyUnchecked(); }
    HoldQueues(const HoldQueues&) = delete;
    HoldQueues& operator=(const HoldQueues&) = delete;

    // fromEngineQueue, then toEngineQueue (queues made before go first); a queue that cannot
    // be made fails as a PortMidi call that is out of memory.
    void Create();
    // The same without failing: false when either could not be made.
    bool TryCreate();
    bool Made() const { return toEngine_ != nullptr && fromEngine_ != nullptr; }
    // The start-up check on fromEngineQueue: two values in, the same two out, in order.
    void SelfTest();
    void Destroy();  // checked
    void DestroyUnchecked();

    // User-interface thread.
    void SendStopRequest();
    bool AcknowledgementArrived();  // any non-zero result of the dequeue ends the wait

    // The tick: true when a stop request was found and acknowledged.
    bool AnswerStopRequest();

  private:
    void* toEngine_ = nullptr;
    void* fromEngine_ = nullptr;
};

}  // namespace keytrig::engine
