/*
 * Wraps a pthread mutex so that a failed call ends the program, and keeps count of the passes a
 * tick could not run. TryLockForPass either blocks or defers when the lock is busy; after a
 * nonzero return the caller holds the lock and must unlock it.
 */
#include "keytrig/model/EngineLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keytrig/platform/PriorityMutex.h"

namespace keytrig::model {

namespace {
// Every failure is a fault in the program (a relock, an unlock by a thread that does not
// hold it, a lock destroyed while held): a core dump serves better than going on.
[[noreturn]] void LockFailed(const char* call, int error) {
    std::fprintf(stderr, "The engine lock failed: %s returned %s.\n", call, std::strerror(error));
    std::fflush(stderr);
    std::abort();
}

// The pthread calls return their error number and do not set errno, so the result goes straight to
// strerror.
void Check(const char* call, int result) {
    if (result != 0) {
        LockFailed(call, result);
    }
}
}  // namespace

EngineLock::EngineLock() {
    if (const platform::MutexSetup setup = platform::InitPriorityInheritanceMutex(mutex_);
        setup.error != 0) {
        LockFailed(setup.failedCall, setup.error);
    }
}

EngineLock::~EngineLock() {
    Check("pthread_mutex_destroy", pthread_mutex_destroy(&mutex_));
}

void EngineLock::lock() {
    Check("pthread_mutex_lock", pthread_mutex_lock(&mutex_));
}

bool EngineLock::try_lock() {
    const int result = pthread_mutex_trylock(&mutex_);
    // Busy is an ordinary answer here; any other error ends the program.
    if (result == EBUSY) {
        return false;
    }
    Check("pthread_mutex_trylock", result);
    return true;
}

void EngineLock::unlock() {
    Check("pthread_mutex_unlock", pthread_mutex_unlock(&mutex_));
}

void EngineLock::SetPassLocking(PassLocking how) {
    passLocking_.store(how, std::memory_order_relaxed);
}

EngineLock::PassLocking EngineLock::passLocking() const {
    return passLocking_.load(std::memory_order_relaxed);
}

int EngineLock::TryLockForPass(PassLocking how) {
    const int owed = owedPasses_.load(std::memory_order_relaxed);
    // Tried first even when the tick may wait, so that a busy lock is counted.
    if (!try_lock()) {
        busyTicks_.store(busyTicks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (how == PassLocking::TryAndDefer) {
            // After two deferred ticks the third returns 3. The debt stops at 49, so that with the
            // tick's own pass at most 50 run.
            owedPasses_.store(owed < kMaxOwedPasses - 1 ? owed + 1 : owed,
                              std::memory_order_relaxed);
            return 0;
        }
        lock();
    }
    owedPasses_.store(0, std::memory_order_relaxed);
    return owed + 1;
}

void EngineLock::ForgetOwedPasses() {
    owedPasses_.store(0, std::memory_order_relaxed);
}

uint64_t EngineLock::BusyTicks() const {
    return busyTicks_.load(std::memory_order_relaxed);
}

}  // namespace keytrig::model
