#pragma once

#include <cstdint>

namespace keytrig::engine {

// A steady clock in nanoseconds that costs less than a clock_gettime: the processor's
// time-stamp counter where it runs at a constant rate (x86-64 with an invariant TSC),
// scaled by a rate measured against the steady clock; elsewhere the steady clock itself.
// Call it once outside the timer thread first: the first call measures the rate (5 ms).
int64_t FastClockNs();

// The steady clock in nanoseconds: what VirtualMidiBackend stamps its recordings with.
int64_t SteadyNowNs();

}  // namespace keytrig::engine
