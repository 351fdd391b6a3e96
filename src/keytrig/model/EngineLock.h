#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace keytrig::model {

// Passes a tick may owe before the oldest are given up: one step at 300 BPM, as many as
// the engine clock runs back to back after a late wake.
inline constexpr int kMaxOwedPasses = 50;

// The engine lock: a priority-inheritance mutex (PTHREAD_PRIO_INHERIT), so a
// normal-priority thread that holds it while the real-time tick waits runs at the tick's
// priority until it lets go. Lockable, for std::lock_guard and std::unique_lock. Error
// checking: a relock by its owner or an unlock by another thread ends the program with a
// message, as does any other failed call.
//
// The tick takes it through TryLockForPass. By default the tick waits: the holder of an
// edit runs at once at the tick's priority, so the wait is the rest of the edit
// (microseconds). With TryAndDefer a tick that finds the lock taken runs no pass and owes
// it to the next tick that gets the lock, a whole tick later (bench/TimingBench.cpp
// measures both).
class EngineLock {
  public:
    EngineLock();
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // How TryLockForPass takes the lock: Wait blocks (the holder then inherits the tick's
    // priority); TryAndDefer never waits. Change it only while no tick runs.
    enum class PassLocking { Wait, TryAndDefer };
    void SetPassLocking(PassLocking how);
    PassLocking passLocking() const;

    // The tick's side, from one thread at a time. With the lock taken, returns the passes
    // to run now, oldest first: this tick's, plus those of earlier ticks that could not
    // have it (at most kMaxOwedPasses in all). Without it (TryAndDefer only), returns 0:
    // the lock is busy and this tick's pass is owed. A tick that finds the lock busy is
    // counted either way.
    int TryLockForPass() { return TryLockForPass(passLocking()); }
    // The same, taking the lock as `how` says whatever the set way is.
    int TryLockForPass(PassLocking how);
    // Gives up the owed passes: a tick found the engine held, which those ticks would
    // have found too.
    void ForgetOwedPasses();
    // Ticks that found the lock taken by another thread since it was made; any thread.
    uint64_t BusyTicks() const;

  private:
    pthread_mutex_t mutex_;
    std::atomic<PassLocking> passLocking_{PassLocking::Wait};
    std::atomic<int> owedPasses_{0};  // the tick's thread
    std::atomic<uint64_t> busyTicks_{0};
};

}  // namespace keytrig::model
