/*
 * Plays a preset live until a stop signal, and lists the MIDI devices. RunPlay checks the clock
 * options and reads the preset before it touches ports or engine, then starts the engine, loads
 * the preset, applies channels and clock, selects both devices and hands over to RunUntilStopped.
 * The engine's callbacks do no more than set a flag and wake that loop, which does the device
 * refresh and the printing on its own thread. Both commands use the test ports when
 * TestMidi::FromEnvironment gives some, and the system's ports otherwise.
 */
#include "keytrig/cli/PlayCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "keytrig/cli/PlayingKeys.h"
#include "keytrig/cli/PresetCommands.h"
#include "keytrig/cli/TestMidi.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/FastClock.h"
#include "keytrig/clock/TickMeter.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/engine/tick/LeftOutReport.h"
#include "keytrig/engine/tick/RepaintSignal.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/midi/system/SystemPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/platform/EventWait.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;
using namespace clock;

namespace {

constexpr auto kStatsInterval = std::chrono::seconds(10);
constexpr auto kLeftOutInterval = std::chrono::seconds(1);

// The engine wakes the main thread through the repaint signal: a repaint wanted, a device
// lost, ports that came or went. Requests that come before the main thread has looked merge
// into one.
class WakeOnEngineNews final : public EngineCallbacks {
  public:
    explicit WakeOnEngineNews(RepaintSignal& wake) : wake_(wake) {}

    void RepaintWanted() noexcept override { wake_.Request(); }
    void DeviceLost(const char*) noexcept override { wake_.Request(); }
    void PortsChanged() noexcept override {
        // Stored before the request, so that the loop woken by it finds the flag set. The release
        // pairs with the acquire in TakePortsChanged, whose exchange also clears the flag in one
        // step, so a change that comes in meanwhile is not lost.
        portsChanged_.store(true, std::memory_order_release);
        wake_.Request();
    }
    // Whether ports came or went since the last call.
    bool TakePortsChanged() { return portsChanged_.exchange(false, std::memory_order_acquire); }

  private:
    RepaintSignal& wake_;
    std::atomic<bool> portsChanged_{false};
};

std::string StatsLine(const TickMeter& meter, const Engine& engine) {
    return TickMeter::FormatLine(meter.Take()) + "  " + LeftOutCounts(engine) + "  timer " +
           engine.Timer().Description();
}

std::string Describe(const Engine& engine, bool input) {
    const MidiSetup& setup = engine.model.midiSetup;
    const int32_t channel = input ? setup.midiInChannel : setup.midiOutChannel;
    const midi::DeviceInfo* device = engine.SelectedDevice(input);
    // With no device selected, the quotes stay empty instead of a null pointer being read.
    return "\"" + (device != nullptr ? ItemName(*device) : std::string()) + "\" (channel " +
           std::to_string(channel) + ")";
}

// Prints the playing keys as they change (and the meter's line every 10 s) until a stop
// signal arrives; under the test switch, also feeds standard input to the virtual input.
Outcome RunUntilStopped(const PlayOptions& options, Engine& engine,
                        const platform::StopSignalEvents& signals, RepaintSignal& wake,
                        WakeOnEngineNews& news, TestMidi* testMidi, const TickMeter& meter,
                        std::ostream& out, std::ostream& notes) {
    PlayingKeys keys;
    // Standard input is watched only with a TestMidi; the input branch below relies on this when
    // it uses testMidi without a null check.
    bool readInput = testMidi != nullptr;
    auto nextStats = std::chrono::steady_clock::now() + kStatsInterval;
    auto nextLeftOut = std::chrono::steady_clock::now() + kLeftOutInterval;
    LeftOutReport leftOut;
    for (;;) {
        // nextStats moves on only when stats are wanted. If it were counted in without them, it
        // would lie in the past after 10 s, the timeout would stay at 0 and the loop would spin.
        const auto next = options.stats ? std::min(nextStats, nextLeftOut) : nextLeftOut;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            next - std::chrono::steady_clock::now());
        // A deadline already past gives 0 rather than a negative timeout. Since the time left is
        // cut to whole milliseconds, a wait can end just short of its deadline; the time checks
        // below then do nothing and the loop waits again.
        const int timeoutMs = static_cast<int>(std::max<int64_t>(0, left.count()));
        const platform::WaitOutcome ready =
            platform::WaitForEvents(signals, wake.Event(), readInput, timeoutMs);
        if (ready.error) {
            return Outcome::Failure("waiting failed: " + ready.error.message());
        }
        // Looked at before the device state, so a stop that arrives together with a lost device
        // still ends the run as a success.
        if (ready.stopSignal) {
            return {};
        }
        if (engine.DeviceLost()) {
            return Outcome::Failure(engine.DeviceLostText());
        }
        if (ready.event && wake.Take()) {
            // The wake signal does not say what happened, so the ports flag is asked first and the
            // keys are then compared whatever the request was for.
            if (news.TakePortsChanged()) {
                engine.RefreshDevices();  // a chosen port that went away ends the run below
                if (engine.DeviceLost()) {
                    return Outcome::Failure(engine.DeviceLostText());
                }
            }
            for (const std::string& line : keys.Update(engine.model)) {
                out << line << '\n';
            }
            out.flush();
        }
        if (ready.input) {
            // At most 4096 bytes are taken in a round, so a long input does not keep the loop from
            // seeing a stop signal or a lost device.
            char bytes[4096];
            const platform::InputRead got = platform::ReadStandardInput(bytes);
            // An input that has ended would go on counting as ready and turn the wait into a busy
            // loop, so it is no longer watched.
            readInput = !got.ended;
            if (got.count > 0) {
                // Input that is refused is only noted; playing goes on.
                if (Outcome fed = testMidi->Take({bytes, got.count}); !fed) {
                    notes << "keytrig-cli: " << fed.error() << '\n';
                }
            }
        }
        if (std::chrono::steady_clock::now() >= nextLeftOut) {
            if (const std::string told = leftOut.Next(engine); !told.empty()) {
                notes << "keytrig-cli: " << told << '\n';
                notes.flush();
            }
            // Counted from now, so after a late round the next look is again a full second away.
            nextLeftOut = std::chrono::steady_clock::now() + kLeftOutInterval;
        }
        if (options.stats && std::chrono::steady_clock::now() >= nextStats) {
            out << StatsLine(meter, engine) << '\n';
            out.flush();
            // Counted from the old deadline, which keeps the lines on a 10 s grid: one printed at
            // 10.3 s is followed by one due at 20 s. After a long stall, the overdue lines come
            // out in the rounds that follow.
            nextStats += kStatsInterval;
        }
    }
}

}  // namespace

Outcome RunDevices(std::ostream& out, std::ostream& notes) {
    const std::unique_ptr<TestMidi> testMidi = TestMidi::FromEnvironment();
    midi::SystemPorts system;
    midi::MidiPorts& ports = testMidi ? testMidi->Ports() : system.Ports();
    ports.Initialize();
    const std::vector<midi::DeviceInfo> devices = ports.Devices();
    // The note goes to `notes`, so `out` carries nothing but device lines and can be read by a
    // script.
    if (const std::string note = DeviceListNote(devices); !note.empty()) {
        notes << "keytrig-cli: " << note << '\n';
    }
    for (const midi::DeviceInfo& device : devices) {
        out << FormatDeviceLine(device) << '\n';
    }
    // Flushed before the stream is tested, so that a write that fails only when the buffer is
    // emptied still makes the command fail.
    out.flush();
    return out ? Outcome() : Outcome::Failure("writing standard output failed");
}

Outcome RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& notes) {
    const Result<ClockChoice> clock = ChooseClock(options.clock);
    if (!clock) {
        return Outcome::Failure(clock.error());
    }
    Result<std::vector<uint8_t>> preset = ReadPresetFile(options.preset);
    if (!preset) {
        return Outcome::Failure(preset.error());
    }
    const std::unique_ptr<TestMidi> testMidi = TestMidi::FromEnvironment();
    const platform::StopSignalEvents signals;
    if (signals.fd() < 0) {
        return Outcome::Failure("cannot watch for signals: " + signals.error());
    }
    RepaintSignal wake;
    if (wake.fd() < 0) {
        return Outcome::Failure("cannot watch the engine: " + wake.error());
    }
    midi::SystemPorts system;
    midi::MidiPorts& ports = testMidi ? testMidi->Ports() : system.Ports();
    // The engine is given pointers to the ports and to `news`, and `news` refers to `wake`. Locals
    // are destroyed in reverse order, so each of these must stay declared before whatever uses it.
    WakeOnEngineNews news(wake);
    const auto engine = std::make_unique<Engine>(ports, &news);
    TickMeter meter({&engine->runtime.messagesSent, &engine->runtime.inputEventsRead});
    // Set before Start, so the meter sees the ticks from the first one on.
    if (options.stats) {
        engine->Timer().SetTickObserver(&meter);
    }
    // Taken before the engine starts, so nothing it sends can be earlier than the origin handed to
    // WriteRecording.
    const int64_t originNs = SteadyNowNs();
    Outcome failure;
    {
        engine->Start();
        NoteEmptyPreset(io::LoadPresetBytes(*engine, *preset, options.preset, {}), options.preset,
                        notes);
        // Channels, the changed-only switch and the clock are set after the preset is loaded, so
        // that loading cannot overwrite what the command line asked for.
        engine->ChangeMidiInChannel(options.inChannel);
        engine->ChangeMidiOutChannel(options.outChannel);
        engine->SetSendChangedOnly(options.changedOnly);
        // The engine is already started, so the clock fields are written through EditBetweenPasses
        // and not straight into a model in use.
        engine->EditBetweenPasses([&] { ApplyClockChoice(*clock, engine->model.clockSettings); });

        const std::string problem = ports.Problem();
        const DeviceMatch in = MatchDevice(options.in, true, engine->Devices(), problem);
        const DeviceMatch outDevice = MatchDevice(options.out, false, engine->Devices(), problem);
        if (!in || !outDevice) {
            // From Start on, a way out has to stop the engine first. When neither device matches,
            // only the message for --in is given.
            engine->Stop();
            return Outcome::Failure(!in ? "--in: " + in.error : "--out: " + outDevice.error);
        }
        // Both devices are copied before the first is selected, so the second choice does not
        // depend on what selecting does to the engine's list.
        const midi::DeviceInfo inDevice = *in.device;
        const midi::DeviceInfo outputDevice = *outDevice.device;
        engine->SelectDevice(inDevice);
        engine->SelectDevice(outputDevice);
        notes << "keytrig-cli: playing '" << options.preset << "' from " << Describe(*engine, true)
              << " to " << Describe(*engine, false) << "; Ctrl+C stops\n";
        notes << "keytrig-cli: timer: " << engine->Timer().Description() << '\n';
        notes.flush();

        // Kept instead of returned at once, since the engine must still be stopped and the last
        // stats line and the recording written. Despite its name, it also holds a success.
        failure = RunUntilStopped(options, *engine, signals, wake, news, testMidi.get(), meter, out,
                                  notes);
        engine->Stop();
    }
    if (options.stats) {
        out << StatsLine(meter, *engine) << '\n';
        out.flush();
    }
    if (testMidi) {
        // A recording that cannot be written turns a success into a failure, but does not hide an
        // error the run itself ended with.
        if (Outcome written = testMidi->WriteRecording(originNs); !written && failure) {
            failure = written;
        }
    }
    return failure;
}

}  // namespace keytrig::cli
