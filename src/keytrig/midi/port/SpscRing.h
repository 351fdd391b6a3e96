#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace keytrig::midi {

// A lock-free ring for exactly one writer thread and one reader thread. Its storage is
// allocated once, up front; pushing and popping never allocate, lock or wait, so either
// side may be a real-time callback. The capacity is rounded up to a power of two.
template <typename T>
class SpscRing {
  public:
    explicit SpscRing(std::size_t capacity)
        : capacity_(RoundUp(capacity)), mask_(capacity_ - 1), slots_(new T[capacity_]) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t Capacity() const { return capacity_; }

    // Writer only. False when the ring is full: nothing is stored.
    bool Push(const T& value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == capacity_) {
            return false;
        }
        slots_[tail & mask_] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Reader only: the oldest value without taking it, or nullptr when empty. Valid until
    // the next Pop.
    const T* Peek() const {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return nullptr;
        }
        return &slots_[head & mask_];
    }

    // Reader only: drops the value Peek showed.
    void Pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Reader only.
    bool Take(T& value) {
        const T* front = Peek();
        if (front == nullptr) {
            return false;
        }
        value = *front;
        Pop();
        return true;
    }

    // Reader only.
    void Clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

    // Writer only: how many more values a Push can take now (the reader may free more).
    std::size_t Room() const {
        return capacity_ -
               (tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire));
    }

    bool Empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

  private:
    static std::size_t RoundUp(std::size_t n) {
        std::size_t power = 1;
        while (power < n) {
            power <<= 1;
        }
        return power;
    }

    const std::size_t capacity_;
    const std::size_t mask_;
    std::unique_ptr<T[]> slots_;
    // Apart, so that the writer and the reader do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};  // next to read
    alignas(64) std::atomic<std::size_t> tail_{0};  // next to write
};

}  // namespace keytrig::midi
