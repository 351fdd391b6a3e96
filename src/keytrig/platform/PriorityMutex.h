#pragma once

#include <pthread.h>

namespace keytrig::platform {

// The call that failed while a mutex was made, and its error; nullptr and 0 when none did.
struct MutexSetup {
    const char* failedCall = nullptr;
    int error = 0;
};

// Makes `mutex` error-checking (a relock by its owner, an unlock by another thread fail)
// and priority-inheriting: a holder at normal priority runs at the priority of a real-time
// thread that waits for it, until it lets go.
MutexSetup InitPriorityInheritanceMutex(pthread_mutex_t& mutex);

}  // namespace keytrig::platform
