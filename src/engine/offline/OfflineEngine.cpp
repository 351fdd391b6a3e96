/*
 * Sets up the global engine on a virtual backend and takes it down again. The snapshot member is
 * declared first, so it is taken before the constructor body changes anything and put back after
 * the destructor body has released the streams and queues. Callers must check Running, since a
 * failed set-up throws nothing.
 */
#include "keytrig/engine/offline/OfflineEngine.h"

#include "keytrig/engine/tick/PmQueue.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

OfflineEngine::OfflineEngine(VirtualMidiBackend& backend, int32_t inputBufferSize)
    : backend_(backend) {
    engineActive = 0;
    SetMidiBackend(&backend);
    toEngineQueue = Pm_QueueCreate(kEngineQueueLength, sizeof(int32_t));
    fromEngineQueue = Pm_QueueCreate(kEngineQueueLength, sizeof(int32_t));
    const bool inOpen =
        backend.OpenInput(&inStream_, kIn, nullptr, inputBufferSize, nullptr, nullptr) == pmNoError;
    const bool outOpen = backend.OpenOutput(&outStream_, kOut, nullptr, kOutputBufferSize, nullptr,
                                            nullptr, kOutputLatency) == pmNoError;
    midiSetup.midiInStream = inStream_;
    midiSetup.midiOutStream = outStream_;
    midiSetup.inputOpen = inOpen ? 1 : 0;
    midiSetup.outputOpen = outOpen ? 1 : 0;
    // The new output has received nothing yet, so no value may be skipped as already sent.
    ForgetSentValues();  // as when SelectDevice opens the output
    running_ = inOpen && outOpen && toEngineQueue != nullptr && fromEngineQueue != nullptr;
    // Set last, when the queues and streams are in place; one failure among the four leaves it 0.
    engineActive = running_ ? 1 : 0;
}

OfflineEngine::~OfflineEngine() {
    engineActive = 0;
    for (PortMidiStream* stream : {inStream_, outStream_}) {
        // A set-up that failed halfway leaves some of these null, and only what was made is
        // released.
        if (stream != nullptr) {
            backend_.Close(stream);
        }
    }
    for (PmQueue* queue : {toEngineQueue, fromEngineQueue}) {
        if (queue != nullptr) {
            Pm_QueueDestroy(queue);
        }
    }
    // saved_ then puts back the queues, streams, backend and engineActive.
}

}  // namespace keytrig::engine
