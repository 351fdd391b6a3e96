#pragma once

#include <cstdint>

namespace keytrig::engine {

// "Send Changed Values Only": the last 7-bit value the engine sent for each NRPN number
// (MSB 5, LSB 0..127), so that a parameter write the sampler already holds is left out.
// The memory is the timer thread's while the engine runs; other threads only ask for it
// to be forgotten, and the next played step takes that request.

// Off by default. Switching it on forgets every value.
void SetSendChangedOnly(bool on);
bool SendChangedOnly();

// The sampler's state is unknown again: the next step sends every value. Any thread, any
// time, also with the engine lock held.
void ForgetSentValues();

// Called once at the top of each played step (timer thread, or with the engine held):
// takes a pending forget and says whether this step leaves out repeated values.
bool BeginChangedOnlyStep();

// Whether a parameter write of `value` to NRPN `lsb` must go out in a changed-only step;
// remembers it when it does. Both are taken as the data bytes sent (7 bits). The step
// preamble's numbers are never remembered: they are always sent.
bool NrpnValueChanged(int32_t lsb, int32_t value);

// Keeps the memory and the setting as they are and puts them back at destruction, for
// code that plays steps of its own (the wire-load analysis). Only while the engine is not
// running or is held.
class SentValueMemoryScope {
  public:
    SentValueMemoryScope();
    ~SentValueMemoryScope();
    SentValueMemoryScope(const SentValueMemoryScope&) = delete;
    SentValueMemoryScope& operator=(const SentValueMemoryScope&) = delete;

  private:
    bool changedOnly_;
    bool forgetRequested_;
    int8_t lastSent_[128];
};

}  // namespace keytrig::engine
