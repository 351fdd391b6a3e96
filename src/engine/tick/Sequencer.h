#pragma once

#include "keytrig/clock/PortTime.h"

#include <cstdint>

#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/PmQueue.h"

namespace keytrig::engine {

// The stop request the user-interface thread sends, and the sequencer's acknowledgement.
inline constexpr int32_t kStopRequest = 1000;
inline constexpr long kEngineQueueLength = 32;          // messages of one int32_t each
inline constexpr int32_t kTickCountLimit = 86'400'000;  // 24 hours of ticks
inline constexpr int32_t kLoopCountLimit = 50'000;

// The two queues of engineRuntime under their own names.
extern PmQueue*& toEngineQueue;
extern PmQueue*& fromEngineQueue;

// The whole engine: one pass every millisecond on the timer thread. Answers a stop
// request, reads the MIDI input, starts and stops keys, and plays every due step.
void SequencerTick(PtTimestamp timestamp, void* userData);

// Stops every pattern under the engine lock; the next pass releases held Audio In notes.
void Panic();

// MIDI input events the sequencer has read since the program started; any thread may
// read it.
uint64_t InputEventsRead();

// Asks the user interface for a repaint. Installed by the window program; must return at
// once from any thread. Without a hook nothing happens.
void SetRepaintHook(RepaintHook hook);
void RequestRepaint();

}  // namespace keytrig::engine
