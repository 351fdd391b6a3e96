#pragma once

#include <cstdint>
#include <string>

#include "keytrig/clock/RealtimePriority.h"

namespace keytrig::engine {

// The engine's own 1 ms clock: one thread that sleeps on CLOCK_MONOTONIC to absolute
// deadlines of a grid anchored at its start, and calls the tick once per deadline (late
// wakes catch up as PlanTicks says). It never reads the wall clock.
using ClockTick = void (*)(int32_t nowMs, void* userData);

struct ClockStart {
    bool started = false;
    std::string error;         // why not, when not started
    PriorityOutcome priority;  // what the thread was granted
};

// Asks for priority on the new thread, anchors the grid, and returns once the thread is
// ticking or has failed. At most one clock runs at a time.
ClockStart StartEngineClock(ClockTick tick, const PriorityRequests& requests);
// Returns only when no tick runs any more. Does nothing when the clock is not running.
void StopEngineClock();

// Milliseconds of CLOCK_MONOTONIC since the first reading of the engine clock: the
// timestamps of the ticks and of the MIDI streams.
int32_t EngineClockMs();
// The same as a PortMidi time procedure.
int32_t EngineClockTimeProc(void* timeInfo);

// CLOCK_MONOTONIC nanoseconds one period before the running grid's first deadline: tick k
// (from 0) is due at this plus (k + 1) ms until a late wake moves the grid. For
// measurements.
int64_t EngineClockGridOriginNs();

// Ticks given up because a wake came too late to catch up, since the program started.
int64_t EngineClockDroppedTicks();

}  // namespace keytrig::engine
