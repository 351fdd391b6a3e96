/*
 * Checks that a thread holding the engine lock is raised to the priority of a real-time thread
 * waiting for it, and that misuse of the lock ends the process. Two semaphores keep the holder
 * inside the lock while the kernel's view of its priority is read from /proc.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>

#include "Wait.h"
#include "keytrig/model/EngineLock.h"

namespace keytrig::test {

using namespace model;

namespace {

// The kernel's priority of a thread of this process (/proc .../stat, field 18): 0..39
// for normal scheduling, -2..-100 for real-time, boosts by a waiter included.
int KernelPriority(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The thread name in parentheses may itself hold spaces or ')', so the split starts after the
    // last ')'. The next field is number 3, which is why the loop counts from 3 and leaves field
    // 18 in `field`.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 18 && fields >> field; ++i) {
    }
    return std::stoi(field);
}

TEST(EngineLockTest, AHolderRunsAtThePriorityOfTheRealTimeThreadThatWaits) {
    EngineLock lock;
    std::atomic<pid_t> holderTid{0};
    std::binary_semaphore taken{0};
    std::binary_semaphore release{0};
    std::thread holder([&] {
        holderTid = gettid();
        lock.lock();
        taken.release();
        release.acquire();
        lock.unlock();
    });
    taken.acquire();
    EXPECT_GE(KernelPriority(holderTid), 0);

    std::atomic<bool> refused{false};
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        const sched_param fifo{10};
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) != 0) {
            refused = true;
            return;
        }
        lock.lock();
        got = true;
        lock.unlock();
    });
    // SCHED_FIFO priority 10 shows as -1 - 10 = -11. A refusal also ends the wait, since the
    // waiter then never reaches the lock.
    const bool boosted = WaitFor([&] { return refused || KernelPriority(holderTid) == -11; });
    // Released whatever the outcome, and both threads are joined before the skip below can return:
    // destroying a joinable std::thread terminates the program.
    release.release();
    holder.join();
    waiter.join();
    if (refused) {
        GTEST_SKIP() << "SCHED_FIFO is refused here";
    }
    EXPECT_TRUE(boosted) << "the holder kept priority " << KernelPriority(holderTid);
    EXPECT_TRUE(got);
}

// Misuse is a fault in the program: it ends with a message instead of going on.
TEST(EngineLockDeathTest, ARelockByItsOwnerOrAnUnlockByAnotherThreadEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EngineLock lock;
            lock.lock();
            lock.lock();
        },
        "The engine lock failed: pthread_mutex_lock returned");
    // A try_lock by the owner must end the program too, not just return false.
    EXPECT_DEATH(
        {
            EngineLock lock;
            lock.lock();
            lock.try_lock();
        },
        "The engine lock failed: pthread_mutex_trylock returned");
#if !defined(__SANITIZE_THREAD__)  // which reports an unlock by another thread itself
    EXPECT_DEATH(
        {
            EngineLock lock;
            lock.lock();
            std::thread([&] { lock.unlock(); }).join();
        },
        "The engine lock failed: pthread_mutex_unlock returned");
#endif
}

}  // namespace

}  // namespace keytrig::test
