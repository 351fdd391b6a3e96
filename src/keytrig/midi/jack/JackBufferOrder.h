#pragma once

// libjack runs a port's writer before the port's readers in each period, and each period
// after the one before, through semaphores in shared memory that ThreadSanitizer cannot
// see. A process callback takes each port buffer it touches before the first access and
// hands it on after the last, so that ThreadSanitizer knows that order too. Elsewhere
// these are empty.
#if defined(__SANITIZE_THREAD__)
#define KEYTRIG_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEYTRIG_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef KEYTRIG_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>
#endif

namespace keytrig::midi {

#ifdef KEYTRIG_TSAN_ANNOTATIONS
inline void TakeJackBuffer(void* buffer) noexcept {
    __tsan_acquire(buffer);
}
inline void HandOnJackBuffer(void* buffer) noexcept {
    __tsan_release(buffer);
}
#else
inline void TakeJackBuffer(void*) noexcept {}
inline void HandOnJackBuffer(void*) noexcept {}
#endif

}  // namespace keytrig::midi
