/*
 * Builds a mutex from an attribute object in a chain that stops at the first failing call and
 * reports its name with its error. The pthread calls return their error instead of setting errno.
 */
#include "keytrig/platform/PriorityMutex.h"

namespace keytrig::platform {

MutexSetup InitPriorityInheritanceMutex(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    if (const int error = pthread_mutexattr_init(&attributes); error != 0) {
        return {"pthread_mutexattr_init", error};
    }
    MutexSetup setup;
    if (const int error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK)) {
        setup = {"pthread_mutexattr_settype", error};
    } else if (const int refused =
                   pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT)) {
        setup = {"pthread_mutexattr_setprotocol", refused};
    } else if (const int failed = pthread_mutex_init(&mutex, &attributes)) {
        setup = {"pthread_mutex_init", failed};
    }
    // The attributes are destroyed on success and failure alike; an earlier error is kept over one
    // from here.
    if (const int error = pthread_mutexattr_destroy(&attributes); error != 0 && setup.error == 0) {
        setup = {"pthread_mutexattr_destroy", error};
    }
    return setup;
}

}  // namespace keytrig::platform
