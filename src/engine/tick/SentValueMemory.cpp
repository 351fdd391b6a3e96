/*
 * Decides whether a parameter write can be left out because its NRPN number last carried the same
 * 7-bit value. A played step calls BeginChangedOnlyStep first and then NrpnValueChanged for each
 * write. The value array has no lock, so a forget is only flagged atomically and carried out by
 * the next changed-only step.
 */
#include "keytrig/engine/tick/SentValueMemory.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/SamplerMessages.h"

namespace keytrig::engine {

using namespace model;

namespace {
// Data bytes are 0 to 127, so no value matches this.
constexpr int8_t kUnknown = -1;

// The memory's fields of engineRuntime under their own names.
std::atomic<bool>& changedOnly = engineRuntime.changedOnly;
std::atomic<bool>& forgetRequested = engineRuntime.forgetRequested;
int8_t (&lastSent)[kNrpnNumbers] = engineRuntime.lastSentValue;

void ForgetNow() {
    std::fill(std::begin(lastSent), std::end(lastSent), kUnknown);
}
}  // namespace

void SetSendChangedOnly(bool on) {
    if (on) {
        // Ordered before the switch: a step that sees the setting on also sees the forget.
        forgetRequested.store(true, std::memory_order_release);
    }
    changedOnly.store(on, std::memory_order_release);
}

bool SendChangedOnly() {
    return changedOnly.load(std::memory_order_acquire);
}

void ForgetSentValues() {
    forgetRequested.store(true, std::memory_order_release);
}

bool BeginChangedOnlyStep() {
    if (!changedOnly.load(std::memory_order_acquire)) {
        return false;
    }
    // The plain load spares steps without a request the costlier exchange, which takes each
    // request once.
    if (forgetRequested.load(std::memory_order_relaxed) &&
        forgetRequested.exchange(false, std::memory_order_acquire)) {
        ForgetNow();
    }
    return true;
}

bool NrpnValueChanged(int32_t lsb, int32_t value) {
    const int32_t number = lsb & 0x7F;
    if (number == kPreambleLsb1 || number == kPreambleLsb2) {
        return true;
    }
    // Compared as sent: 130 becomes 2 and counts as a repeat of 2.
    const auto byte = static_cast<int8_t>(value & 0x7F);
    if (lastSent[number] == byte) {
        return false;
    }
    lastSent[number] = byte;
    return true;
}

SentValueMemoryScope::SentValueMemoryScope()
    : changedOnly_(changedOnly.load()), forgetRequested_(forgetRequested.load()) {
    std::copy(std::begin(lastSent), std::end(lastSent), lastSent_);
}

SentValueMemoryScope::~SentValueMemoryScope() {
    std::copy(std::begin(lastSent_), std::end(lastSent_), lastSent);
    // Overwrites any forget requested within the scope, along with the values it concerned.
    forgetRequested.store(forgetRequested_);
    changedOnly.store(changedOnly_);
}

}  // namespace keytrig::engine
