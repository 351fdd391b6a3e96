/*
 * Keeps the last data byte sent for each NRPN number, so that a changed-only step can leave out
 * repeats. Requests to forget just set an atomic flag; BeginChangedOnlyStep, which has to run
 * before a step's comparisons, takes the flag and wipes the array on the playing thread.
 */
#include "keytrig/engine/tick/SentValueMemory.h"

#include <algorithm>
#include <iterator>

#include "keytrig/engine/tick/SamplerMessages.h"

namespace keytrig::engine {

namespace {
constexpr int8_t kUnknown = -1;
}  // namespace

void SentValueMemory::ForgetNow() {
    std::fill(std::begin(lastSent_), std::end(lastSent_), kUnknown);
}

void SentValueMemory::SetSendChangedOnly(bool on) {
    if (on) {
        // Ordered before the switch: a step that sees the setting on also sees the forget.
        forgetRequested_.store(true, std::memory_order_release);
    }
    changedOnly_.store(on, std::memory_order_release);
}

bool SentValueMemory::SendChangedOnly() const {
    return changedOnly_.load(std::memory_order_acquire);
}

void SentValueMemory::Forget() {
    forgetRequested_.store(true, std::memory_order_release);
}

bool SentValueMemory::BeginChangedOnlyStep() {
    if (!changedOnly_.load(std::memory_order_acquire)) {
        return false;
    }
    // The plain load spares the exchange when nothing is pending. A request made after the
    // exchange stays set for the next step.
    if (forgetRequested_.load(std::memory_order_relaxed) &&
        forgetRequested_.exchange(false, std::memory_order_acquire)) {
        ForgetNow();
    }
    return true;
}

bool SentValueMemory::NrpnValueChanged(int32_t lsb, int32_t value) const {
    const int32_t number = lsb & 0x7F;
    if (number == kPreambleLsb1 || number == kPreambleLsb2) {
        return true;
    }
    // The stored -1 differs from any masked value (0 to 127), so an unknown number counts as
    // changed.
    return lastSent_[number] != static_cast<int8_t>(value & 0x7F);
}

void SentValueMemory::Remember(int32_t lsb, int32_t value) {
    const int32_t number = lsb & 0x7F;
    if (number != kPreambleLsb1 && number != kPreambleLsb2) {
        lastSent_[number] = static_cast<int8_t>(value & 0x7F);
    }
}

}  // namespace keytrig::engine
