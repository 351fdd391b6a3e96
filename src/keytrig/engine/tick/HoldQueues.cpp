/*
 * Carries a stop handshake between the user-interface thread and the tick over two queues, one for
 * each direction. SendStopRequest puts the request in one, AnswerStopRequest takes it out on the
 * tick and writes the same value to the other, and AcknowledgementArrived polls for that reply.
 * Both queues must exist before any message call.
 */
#include "keytrig/engine/tick/HoldQueues.h"

#include "keytrig/engine/tick/PmQueue.h"
#include "keytrig/midi/port/MidiSystem.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::engine {

namespace {
constexpr int32_t kSelfTestFirst = 1234567890;
constexpr int32_t kSelfTestSecond = 987654321;

void* MakeQueue() {
    return Pm_QueueCreate(kEngineQueueLength, sizeof(int32_t));
}
}  // namespace

void HoldQueues::Create() {
    DestroyUnchecked();
    fromEngine_ = MakeQueue();
    if (fromEngine_ == nullptr) {
        midi::CheckPm(pmInsufficientMemory);
    }
    toEngine_ = MakeQueue();
    if (toEngine_ == nullptr) {
        midi::CheckPm(pmInsufficientMemory);
    }
}

bool HoldQueues::TryCreate() {
    DestroyUnchecked();
    // Both are attempted even if the first fails; one made alone stays held until the next create
    // or destroy.
    toEngine_ = MakeQueue();
    fromEngine_ = MakeQueue();
    return Made();
}

// Writes and reads the same queue, so it must run while the tick is not using it. Two different
// values expose a swapped order, and reading both back leaves no stale entry to pass for an
// acknowledgement.
void HoldQueues::SelfTest() {
    int32_t first = kSelfTestFirst;
    int32_t second = kSelfTestSecond;
    midi::CheckPm(Pm_Enqueue(fromEngine_, &first));
    midi::CheckPm(Pm_Enqueue(fromEngine_, &second));
    int32_t out1 = 0;
    int32_t out2 = 0;
    midi::CheckPm(Pm_Dequeue(fromEngine_, &out1));
    midi::CheckPmStream(Pm_Dequeue(fromEngine_, &out2));
    if (out1 != kSelfTestFirst || out2 != kSelfTestSecond) {
        midi::FailWithMessage("Pm_Dequeue produced unexpected result.");
    }
}

void HoldQueues::Destroy() {
    midi::CheckPm(Pm_QueueDestroy(fromEngine_));
    midi::CheckPm(Pm_QueueDestroy(toEngine_));
    // Cleared so the destructor does not free them again.
    fromEngine_ = nullptr;
    toEngine_ = nullptr;
}

void HoldQueues::DestroyUnchecked() {
    if (toEngine_ != nullptr) {
        Pm_QueueDestroy(toEngine_);
        toEngine_ = nullptr;
    }
    if (fromEngine_ != nullptr) {
        Pm_QueueDestroy(fromEngine_);
        fromEngine_ = nullptr;
    }
}

void HoldQueues::SendStopRequest() {
    int32_t request = kStopRequest;
    midi::CheckPmStream(Pm_Enqueue(toEngine_, &request));
}

bool HoldQueues::AcknowledgementArrived() {
    int32_t acknowledgement = 0;
    return Pm_Dequeue(fromEngine_, &acknowledgement) != 0;
}

bool HoldQueues::AnswerStopRequest() {
    for (;;) {
        int32_t message = 0;
        const PmError result = Pm_Dequeue(toEngine_, &message);
        midi::CheckPm(result);
        // Zero means the queue is empty. Other messages before a stop request are dropped, and
        // requests behind the first stay for the next call.
        if (result == 0) {
            return false;
        }
        if (message == kStopRequest) {
            int32_t acknowledgement = kStopRequest;
            midi::CheckPm(Pm_Enqueue(fromEngine_, &acknowledgement));
            return true;
        }
    }
}

}  // namespace keytrig::engine
