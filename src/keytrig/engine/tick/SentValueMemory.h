#pragma once

#include <atomic>
#include <cstdint>

namespace keytrig::engine {

inline constexpr int kNrpnNumbers = 128;

// "Send Changed Values Only": the last 7-bit value an engine sent for each NRPN number
// (MSB 5, LSB 0..127), so that a parameter write the sampler already holds is left out.
// The memory is the tick's while the engine runs; other threads only ask for it to be
// forgotten, and the next played step takes that request.
class SentValueMemory {
  public:
    SentValueMemory() { ForgetNow(); }

    // Off by default. Switching it on forgets every value.
    void SetSendChangedOnly(bool on);
    bool SendChangedOnly() const;

    // The sampler's state is unknown again: the next step sends every value. Any thread,
    // any time, also with the engine lock held.
    void Forget();

    // Called once at the top of each played step: takes a pending forget and says whether
    // this step leaves out repeated values.
    bool BeginChangedOnlyStep();

    // Whether a parameter write of `value` to NRPN `lsb` must go out in a changed-only
    // step. Both are taken as the data bytes sent (7 bits). The step preamble's numbers are
    // never remembered: they are always sent.
    bool NrpnValueChanged(int32_t lsb, int32_t value) const;
    // The value went out.
    void Remember(int32_t lsb, int32_t value);

  private:
    void ForgetNow();

    std::atomic<bool> changedOnly_{false};
    std::atomic<bool> forgetRequested_{false};
    int8_t lastSent_[kNrpnNumbers];  // -1: unknown
};

}  // namespace keytrig::engine
