// The clock thread's priority: the order of the requests, the real SCHED_FIFO refusal, and
// rtkit, a real rtkit-daemon on a private system bus with a polkit stand-in that allows
// or denies.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "keytrig/clock/RealtimePriority.h"
#include "keytrig/platform/RealtimeThread.h"

namespace keytrig::test {

using namespace clock;
using namespace platform;

namespace {

int fifoCalls = 0;
int rtkitCalls = 0;
// Leaves the text alone, so a granted request adds nothing to the refusals.
bool Grant(int, std::string&) {
    return true;
}
bool RefuseFifo(int, std::string& why) {
    ++fifoCalls;
    why = "Operation not permitted";
    return false;
}
bool GrantFifo(int priority, std::string& why) {
    ++fifoCalls;
    return Grant(priority, why);
}
bool NoRtkit(int, std::string& why) {
    ++rtkitCalls;
    why = "no system bus: No such file or directory";
    return false;
}
bool RtkitRefuses(int, std::string& why) {
    ++rtkitCalls;
    why = "Operation not permitted";
    return false;
}
bool RtkitGrants(int priority, std::string& why) {
    ++rtkitCalls;
    return Grant(priority, why);
}

struct Fallback {
    const char* name;
    PriorityRequests requests;
    ClockPriority expected;
    int rtkitCalls;
    const char* refusals;
};

class PriorityFallbackTest : public ::testing::TestWithParam<Fallback> {};

// SCHED_FIFO is asked exactly once in each case, and rtkit only after it has refused: in the first
// case rtkitCalls must stay 0.
TEST_P(PriorityFallbackTest, TakesTheFirstGrantedAndSaysWhatRefused) {
    const Fallback& f = GetParam();
    fifoCalls = rtkitCalls = 0;
    const PriorityOutcome outcome = RaiseCallingThread(f.requests, kClockRealtimePriority);
    EXPECT_EQ(outcome.priority, f.expected);
    EXPECT_EQ(outcome.refusals, f.refusals);
    EXPECT_EQ(fifoCalls, 1);
    EXPECT_EQ(rtkitCalls, f.rtkitCalls);
}

// A refusal is kept even when the next request is granted. Refusals are joined with "; " in the
// order of the requests, each after the name of what refused.
INSTANTIATE_TEST_SUITE_P(
    Requests, PriorityFallbackTest,
    ::testing::Values(
        Fallback{"FifoGranted", {&GrantFifo, &RtkitGrants}, ClockPriority::SchedFifo, 0, ""},
        Fallback{"RtkitGrants",
                 {&RefuseFifo, &RtkitGrants},
                 ClockPriority::Rtkit,
                 1,
                 "SCHED_FIFO: Operation not permitted"},
        Fallback{"NoRtkit",
                 {&RefuseFifo, &NoRtkit},
                 ClockPriority::Normal,
                 1,
                 "SCHED_FIFO: Operation not permitted; rtkit: no system bus: No such file or "
                 "directory"},
        Fallback{"RtkitRefuses",
                 {&RefuseFifo, &RtkitRefuses},
                 ClockPriority::Normal,
                 1,
                 "SCHED_FIFO: Operation not permitted; rtkit: Operation not permitted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PriorityTextTest, NamesEachPriority) {
    EXPECT_STREQ(PriorityText(ClockPriority::SchedFifo), "real-time (SCHED_FIFO)");
    EXPECT_STREQ(PriorityText(ClockPriority::Rtkit), "real-time (rtkit)");
    EXPECT_STREQ(PriorityText(ClockPriority::Normal), "normal priority");
}

// On its own thread, so the test thread keeps its scheduling.
template <typename Body>
void OnAThread(Body body) {
    // The caller waits for the thread to end, so a body may capture its locals by reference.
    std::thread thread(body);
    thread.join();
}

TEST(SchedFifoTest, IsRefusedWithoutTheRightAndGrantedWithIt) {
    const UnprivilegedOutcome outcome = RunUnprivileged([](std::string& text) {
        const rlimit none{0, 0};
        // Linux lets an unprivileged process take a real-time priority up to this limit, so 0
        // makes the refusal certain on a machine that allows more.
        setrlimit(RLIMIT_RTPRIO, &none);
        return RequestSchedFifo(kClockRealtimePriority, text) ? 1 : 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.text, "Operation not permitted");

    // The granted half needs root; for another user the test ends here without checking it.
    if (geteuid() == 0) {
        OnAThread([] {
            std::string why;
            EXPECT_TRUE(RequestSchedFifo(kClockRealtimePriority, why)) << why;
            // Linux reports the reset-on-fork flag together with the policy, so comparing with
            // SCHED_FIFO alone would fail. The flag keeps children of the thread from inheriting
            // its priority.
            EXPECT_EQ(sched_getscheduler(0), SCHED_FIFO | SCHED_RESET_ON_FORK);
        });
    }
}

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// A private system bus for the duration of a test, named by DBUS_SYSTEM_BUS_ADDRESS.
class PrivateSystemBus {
  public:
    explicit PrivateSystemBus(const TempFolder& folder) {
        const std::string socket = (folder / "system_bus_socket").string();
        const auto config = folder / "bus.conf";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the daemon reads it. The open policy lets the services own names and exchange
        // messages, which the usual system bus configuration restricts.
        std::ofstream(config) << "<busconfig><type>system</type><listen>unix:path=" << socket
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow user=\"*\"/><allow own=\"*\"/>"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "</policy></busconfig>\n";
        address_ = "unix:path=" + socket;
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            kDbusDaemon, "--nofork", "--print-address", "--config-file=" + config.string()});
        // ASSERT_TRUE can't be used in a constructor, so the result is kept for the caller to
        // check through ready().
        ready_ = daemon_->WaitForOutput("unix:path=", std::chrono::seconds(10));
        // Points requests made in this process at the private bus; child processes get the same
        // setting through env().
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSystemBus() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
    bool ready() const { return ready_; }
    std::string env() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + address_; }

  private:
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
    bool ready_ = false;
};

constexpr const char* kRtkitDaemon = "/usr/libexec/rtkit-daemon";

class RtkitTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // A skip also leaves out the test body, but TearDown still runs; the pointers are null
        // then, which reset() accepts.
        if (access(kRtkitDaemon, X_OK) != 0 || access(kDbusDaemon, X_OK) != 0) {
            GTEST_SKIP() << "rtkit-daemon or dbus-daemon is not installed";
        }
        if (geteuid() != 0) {
            GTEST_SKIP() << "rtkit-daemon needs root to run on a private bus";
        }
        bus = std::make_unique<PrivateSystemBus>(folder);
        ASSERT_TRUE(bus->ready());
        polkit = std::make_unique<ChildProcess>(
            std::vector<std::string>{KEYTRIG_POLKIT_STAND_IN, GetParam() ? "allow" : "deny"},
            std::vector<std::string>{bus->env()});
        ASSERT_TRUE(polkit->WaitForOutput("ready\n")) << polkit->err();
        rtkit = std::make_unique<ChildProcess>(
            std::vector<std::string>{kRtkitDaemon, "--stderr", "--no-canary",
                                     "--no-drop-privileges", "--no-chroot", "--no-limit-resources"},
            std::vector<std::string>{bus->env()});
        ASSERT_TRUE(rtkit->WaitForError("Running.")) << rtkit->err();
    }
    // Ends the processes in reverse order of their start, so neither service outlives its bus. The
    // folder with the socket goes last, with the fixture.
    void TearDown() override {
        rtkit.reset();
        polkit.reset();
        bus.reset();
    }
    TempFolder folder;
    std::unique_ptr<PrivateSystemBus> bus;
    std::unique_ptr<ChildProcess> polkit;
    std::unique_ptr<ChildProcess> rtkit;
};

// The request sets RLIMIT_RTTIME within rtkit's maximum, as rtkit demands; the daemon then
// grants or refuses as polkit answers.
TEST_P(RtkitTest, GrantsTheCallingThreadAsPolkitAllows) {
    const bool allowed = GetParam();
    OnAThread([&] {
        std::string why;
        const bool granted = RequestRtkit(kClockRealtimePriority, why);
        EXPECT_EQ(granted, allowed) << why;
        // The policy must have changed exactly when polkit allowed it, so a grant that left the
        // thread at SCHED_OTHER fails here.
        EXPECT_EQ(sched_getscheduler(0) != SCHED_OTHER, allowed);
        if (!allowed) {
            EXPECT_FALSE(why.empty());
        }
    });
    rlimit rttime{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &rttime), 0);
    // The limit belongs to the process, not the thread, so it can be read after the thread has
    // ended. An unlimited value is the largest rlim_t and would fail.
    EXPECT_LE(rttime.rlim_max, static_cast<rlim_t>(kDefaultRtkitRtTimeUsecMax));
}

INSTANTIATE_TEST_SUITE_P(Polkit, RtkitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Allows" : "Denies"; });

// The address names a socket that doesn't exist in the new folder. EXPECT_FALSE, unlike
// ASSERT_FALSE, lets the test reach unsetenv after a failure too, so later tests don't inherit the
// address.
TEST(RtkitAbsentTest, WithoutASystemBusTheRequestIsRefused) {
    TempFolder folder;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder / "none").string()).c_str(), 1);
    std::string why;
    EXPECT_FALSE(RequestRtkit(kClockRealtimePriority, why));
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Searching backwards from position 0 can match only there, so this checks the prefix and
    // leaves the wording of the cause open.
    EXPECT_EQ(why.rfind("no system bus: ", 0), 0u) << why;
}

}  // namespace

}  // namespace keytrig::test
