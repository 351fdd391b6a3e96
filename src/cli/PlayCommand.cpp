/*
 * Lists the MIDI devices, or plays a preset until a stop signal or a lost device ends the run.
 * RunPlay reads the preset, blocks the signals, opens the pipe and only then starts the engine,
 * whose ticks run on a timer thread. The main thread sleeps in one poll over signals, pipe and,
 * with a TestMidi, standard input; the engine's hooks wake it through the pipe, so printing stays
 * on the main thread. The order of declaration matters: the engine stops before the menu, meter
 * and pipe it uses are destroyed.
 */
#include "PlayCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>

#include "CliDeviceMenu.h"
#include "DeviceCommands.h"
#include "DeviceList.h"
#include "DeviceLoss.h"
#include "EngineLifecycle.h"
#include "EngineTimer.h"
#include "FastClock.h"
#include "KeySettings.h"
#include "MidiBackend.h"
#include "MidiSetup.h"
#include "NoDevicesMessage.h"
#include "PlayingKeys.h"
#include "PmChecks.h"
#include "PresetCommands.h"
#include "SentValueMemory.h"
#include "Sequencer.h"
#include "TestMidi.h"
#include "TickMeter.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;

namespace {

constexpr auto kStatsInterval = std::chrono::seconds(10);

// The repaint hook wakes the main thread through a pipe; requests that come before the
// main thread has looked merge into one byte.
std::atomic<bool> repaintPending{false};
std::atomic<int> wakeWriteFd{-1};

void WakeMainThread();

// Ignores the name it is given: the loop asks DeviceLost and DeviceLostText itself after waking.
void WakeForLostDevice(const char*) {
    WakeMainThread();
}

void WakeMainThread() {
    if (!repaintPending.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakeWriteFd.load(), &byte, 1);
    }
}

class WakePipe {
  public:
    WakePipe() {
        // Non-blocking at both ends: a full pipe cannot hold up the writing thread, and Drain
        // relies on read failing once the pipe is empty.
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~WakePipe() {
        for (int fd : fds_) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool ok() const { return fds_[0] >= 0; }
    int readFd() const { return fds_[0]; }
    int writeFd() const { return fds_[1]; }
    void Drain() const {
        char bytes[64];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

  private:
    int fds_[2];
};

// SIGINT and SIGTERM, blocked in this thread and so in every thread started after it (the
// timer's), arrive as data on a descriptor the main loop polls. They stay blocked: the
// process ends soon after one has arrived.
class StopSignals {
  public:
    // Blocking comes first: an unblocked SIGINT would take its default action and end the process
    // before EngineRun could stop the engine.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_; }

  private:
    sigset_t set_;
    int fd_ = -1;
};

// Everything the engine was given for the run, taken back once it has stopped.
class EngineRun {
  public:
    // Observer, menu and hooks go in before StartEngine, and the descriptor before the hook that
    // writes to it.
    EngineRun(DeviceMenu& menu, const WakePipe& wake, TickObserver* observer) {
        SetTickObserver(observer);
        SetDeviceMenu(&menu);
        wakeWriteFd = wake.writeFd();
        SetRepaintHook(&WakeMainThread);
        SetDeviceLostObserver(&WakeForLostDevice);
        StartEngine();
    }
    ~EngineRun() {
        // Stopped first, because the tick observer may be removed only while the timer is stopped;
        // the rest is taken back in reverse order.
        StopEngine();
        SetDeviceLostObserver(nullptr);
        SetRepaintHook(nullptr);
        wakeWriteFd = -1;
        SetDeviceMenu(nullptr);
        SetTickObserver(nullptr);
    }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;
};

std::string StatsLine(const TickMeter& meter) {
    return TickMeter::FormatLine(meter.Take()) + "  timer " + EngineTimerDescription();
}

std::string Describe(bool input) {
    const int32_t channel = input ? midiSetup.midiInChannel : midiSetup.midiOutChannel;
    return "\"" + SelectedDeviceName(input) + "\" (channel " + std::to_string(channel) + ")";
}

// Prints the playing keys as they change (and the meter's line every 10 s) until a stop
// signal arrives; under the test switch, also feeds standard input to the virtual input.
Outcome RunUntilStopped(const PlayOptions& options, const StopSignals& signals,
                        const WakePipe& wake, TestMidi* testMidi, const TickMeter& meter,
                        std::ostream& out, std::ostream& notes) {
    PlayingKeys keys;
    bool readInput = testMidi != nullptr;
    auto nextStats = std::chrono::steady_clock::now() + kStatsInterval;
    for (;;) {
        // poll skips a negative descriptor, so -1 drops standard input from the wait without
        // changing the indexes used below.
        pollfd fds[] = {{signals.fd(), POLLIN, 0},
                        {wake.readFd(), POLLIN, 0},
                        {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        int timeoutMs = -1;
        if (options.stats) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextStats - std::chrono::steady_clock::now());
            // Clamped at 0 because a negative timeout would wait without limit once the line is
            // overdue. Fractions are cut off, so 0.4 ms left polls with 0 and comes round again
            // until the time is reached.
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (poll(fds, 3, timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Outcome::Failure(std::string("waiting failed: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            return {};
        }
        // Tested on every wake, not just for the pipe, and before any keys are printed.
        if (DeviceLost()) {
            return Outcome::Failure(DeviceLostText());
        }
        if (fds[1].revents != 0) {
            // The pipe is emptied before the flag is cleared. The other way round, a request
            // between the two would set the flag and have its byte drained, and with the flag left
            // set no later request would write. In this order a request in the gap writes no byte,
            // but Update below still sees its changes.
            wake.Drain();
            repaintPending.exchange(false);  // acquires what the tick wrote before asking
            for (const std::string& line : keys.Update()) {
                out << line << '\n';
            }
            out.flush();
        }
        if (fds[2].revents != 0) {
            char bytes[4096];
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0) {
                // End of input or a real error stops only the listening: playing goes on. An
                // interrupted or empty read is tried again at the next poll.
                readInput = got < 0 && (errno == EINTR || errno == EAGAIN);
            } else if (Outcome fed = testMidi->Take({bytes, static_cast<std::size_t>(got)}); !fed) {
                notes << "keytrig-cli: " << fed.error() << '\n';
            }
        }
        if (options.stats && std::chrono::steady_clock::now() >= nextStats) {
            out << StatsLine(meter) << '\n';
            out.flush();
            // Advances from the planned time, not from now, so a line printed late at 10.2 s is
            // still followed by one due at 20 s.
            nextStats += kStatsInterval;
        }
    }
}

}  // namespace

Outcome RunDevices(std::ostream& out, std::ostream& notes) {
    const std::unique_ptr<TestMidi> testMidi = TestMidi::FromEnvironment();
    CheckPm(midiBackend().Initialize());
    const std::vector<MidiDevice> devices = ListMidiDevices(midiBackend());
    if (const std::string note = DeviceListNote(devices); !note.empty()) {
        notes << "keytrig-cli: " << note << '\n';
    }
    for (const MidiDevice& device : devices) {
        out << FormatDeviceLine(device) << '\n';
    }
    out.flush();
    return out ? Outcome() : Outcome::Failure("writing standard output failed");
}

Outcome RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& notes) {
    Result<std::vector<uint8_t>> preset = ReadPresetFile(options.preset);
    if (!preset) {
        return Outcome::Failure(preset.error());
    }
    const std::unique_ptr<TestMidi> testMidi = TestMidi::FromEnvironment();
    const StopSignals signals;
    const WakePipe wake;
    if (signals.fd() < 0 || !wake.ok()) {
        return Outcome::Failure(std::string("cannot watch for signals: ") + std::strerror(errno));
    }
    TickMeter meter;
    CliDeviceMenu menu;
    const int64_t originNs = SteadyNowNs();
    Outcome failure;
    {
        const SentValueMemoryScope sentValues;  // declared first: put back after the engine stops
        const EngineRun engine(menu, wake, options.stats ? &meter : nullptr);
        LoadPresetIntoModel(*preset, options.preset, notes);
        SetMidiInChannel(options.inChannel);
        SetMidiOutChannel(options.outChannel);
        SetSendChangedOnly(options.changedOnly);

        const std::vector<MidiDevice> devices = ListMidiDevices(midiBackend());
        const DeviceMatch in = MatchDevice(options.in, true, devices);
        const DeviceMatch outDevice = MatchDevice(options.out, false, devices);
        // Both choices are settled before either device is selected; when both are wrong, only the
        // --in error is given. Returning here also stops the engine, through its destructor.
        if (!in || !outDevice) {
            return Outcome::Failure(!in ? "--in: " + in.error : "--out: " + outDevice.error);
        }
        SelectDevice(DeviceCommandId(in.device));
        SelectDevice(DeviceCommandId(outDevice.device));
        notes << "keytrig-cli: playing '" << options.preset << "' from " << Describe(true) << " to "
              << Describe(false) << "; Ctrl+C stops\n";
        notes << "keytrig-cli: timer: " << EngineTimerDescription() << '\n';
        notes.flush();

        failure = RunUntilStopped(options, signals, wake, testMidi.get(), meter, out, notes);
    }
    // Printed after the block has stopped the engine, so no tick is being measured while the line
    // is made.
    if (options.stats) {
        out << StatsLine(meter) << '\n';
        out.flush();
    }
    if (testMidi) {
        // A recording error is returned only when the run itself succeeded; otherwise the run's
        // own failure is kept.
        if (Outcome written = testMidi->WriteRecording(originNs); !written && failure) {
            failure = written;
        }
    }
    return failure;
}

}  // namespace keytrig::cli
