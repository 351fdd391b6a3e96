#pragma once

#include <atomic>
#include <cstdint>

namespace keytrig::model {

// A 32-bit model field that both the user-interface thread and the timer thread touch.
// Every read and write is one whole-word atomic access; ordering between threads comes
// from the engine lock and from engineActive, so the accesses themselves are relaxed.
class SharedWord {
  public:
    constexpr SharedWord(int32_t value = 0) noexcept : value_(value) {}
    SharedWord(const SharedWord& other) noexcept : value_(static_cast<int32_t>(other)) {}
    SharedWord& operator=(const SharedWord& other) noexcept {
        return *this = static_cast<int32_t>(other);
    }

    operator int32_t() const noexcept { return value_.load(std::memory_order_relaxed); }
    SharedWord& operator=(int32_t value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

  private:
    std::atomic<int32_t> value_;
};

}  // namespace keytrig::model
