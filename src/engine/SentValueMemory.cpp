#include "SentValueMemory.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "SamplerMessages.h"

namespace {
constexpr int8_t kUnknown = -1;
constexpr int kNrpnNumbers = 128;

std::atomic<bool> changedOnly{false};
std::atomic<bool> forgetRequested{false};
// The timer thread's; kUnknown where nothing was sent. Switching on always forgets, so
// what it holds before that never counts.
int8_t lastSent[kNrpnNumbers];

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
    forgetRequested.store(forgetRequested_);
    changedOnly.store(changedOnly_);
}
