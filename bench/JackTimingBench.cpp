// Step timing through JACK, where the engine's ticks run in JACK's process callback: Keytrig
// writes to a recording client on a jackd of the program's own (dummy driver, 48 kHz,
// 256-frame periods) that notes each message's frame time. Keys at 300 BPM (50 ms, 2,400
// frames a step) with every step on: one key quiet, one key with every core but one kept
// busy, then 128 keys with fully enabled steps. The note-ons come from the recording client
// through Keytrig's JACK input, so the first step also gives the input-to-first-step
// latency. Beside Keytrig, in the same runs: an echo client (input to output at the same
// offset: the floor of any JACK client's latency) and an exact-offset client that writes a
// note every 2,400 frames. Prints its figures; asserts nothing.
//
//   keytrig_jack_timing_bench [--seconds N]   (20 by default)

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JackPeer.h"
#include "JackServer.h"
#include "KeySetups.h"
#include "SecondsOption.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/midi/jack/JackBufferOrder.h"
#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace clock;
using namespace test;

namespace {
// At 300 BPM a beat lasts 200 ms and a step, a quarter of it, 50 ms. kStepFrames repeats the 50 as
// an integer, so the two change together, and with the tempo the keys are given.
constexpr double kStepMs = 50.0;
constexpr double kFramesPerMs = JackServer::kSampleRate / 1000.0;
// Multiplying before dividing keeps the integer result exact: 50 * 48,000 / 1,000 = 2,400 frames.
// The gap limit below is then 960 frames, well under the distance between two steps.
constexpr int64_t kStepFrames = 50 * JackServer::kSampleRate / 1000;
// Messages of one step that a full port buffer carries to later periods arrive within a
// few periods; a gap longer than this starts the next step.
constexpr int64_t kStepGapFrames = kStepFrames * 2 / 5;

// A reference client: echoes its input to its output at the same offset, or writes a
// note-on at every frame that is a whole number of steps from its first cycle.
class ReferenceClient {
  public:
    enum class Mode { Echo, ExactSteps };
    // Ports and callback are in place before jack_activate, because OnProcess may run from then on
    // and reads both ports. Any failure leaves client_ null, which is what Ok() reports.
    ReferenceClient(const char* name, Mode mode) : name_(name), mode_(mode) {
        // JackNoStartServer makes the open fail when no server is running instead of launching
        // one, so the client can only join a jackd that is already up.
        client_ = jack_client_open(name, JackNoStartServer, nullptr);
        if (client_ == nullptr) {
            return;
        }
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &OnProcess, this);
        if (in_ == nullptr || out_ == nullptr || jack_activate(client_) != 0) {
            // The half-built client is closed here and its pointer cleared, so the destructor does
            // not close it a second time.
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~ReferenceClient() {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }
    ReferenceClient(const ReferenceClient&) = delete;
    ReferenceClient& operator=(const ReferenceClient&) = delete;

    bool Ok() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    // JACK addresses a port as client:port, so this depends on the name asked for at the open and
    // on the short names registered in the constructor.
    std::string InPort() const { return name_ + ":in"; }
    std::string OutPort() const { return name_ + ":out"; }

  private:
    // Called by JACK on its process thread once a cycle, so it must not block or allocate. Both
    // buffers are taken before their first use and handed on after their last; new reads or writes
    // belong between those two pairs.
    static int OnProcess(jack_nframes_t frames, void* self) noexcept {
        auto& client = *static_cast<ReferenceClient*>(self);
        void* in = jack_port_get_buffer(client.in_, frames);
        void* out = jack_port_get_buffer(client.out_, frames);
        midi::TakeJackBuffer(in);
        midi::TakeJackBuffer(out);
        // An output buffer has to be cleared in each cycle before anything is written to it, even
        // in a cycle that sends nothing.
        jack_midi_clear_buffer(out);
        if (client.mode_ == Mode::Echo) {
            const uint32_t count = jack_midi_get_event_count(in);
            for (uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, in, i) == 0) {
                    // Keeping event.time puts the echo at the same offset in this cycle's output,
                    // so the client itself adds no frames. Input events come in time order, which
                    // the write also requires.
                    jack_midi_event_write(out, event.time, event.buffer, event.size);
                }
            }
        } else {
            const jack_nframes_t start = jack_last_frame_time(client.client_);
            // The first cycle's start becomes frame zero of the step grid, so the first note goes
            // out at offset 0 of that cycle.
            if (!client.anchored_) {
                client.anchor_ = start;
                client.anchored_ = true;
            }
            for (jack_nframes_t offset = 0; offset < frames; ++offset) {
                // With the anchor at 1,000 and a cycle starting at 3,304, offset 96 gives 2,400, a
                // whole step, and the note is written there. The subtraction is unsigned, so the
                // distance stays right when JACK's frame counter wraps.
                if ((start + offset - client.anchor_) % kStepFrames == 0) {
                    const jack_midi_data_t note[3] = {0x90, 60, 100};
                    jack_midi_event_write(out, offset, note, 3);
                }
            }
        }
        midi::HandOnJackBuffer(in);
        midi::HandOnJackBuffer(out);
        return 0;
    }

    std::string name_;
    Mode mode_;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    bool anchored_ = false;  // the process thread's
    jack_nframes_t anchor_ = 0;
};

// Every core but one kept busy while it lives.
class BusyCores {
  public:
    BusyCores() {
        // hardware_concurrency may return 0 when the count is unknown; the minimum of 2 then still
        // starts one spinning thread. With 8 cores the loop starts 7.
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i) {
            threads_.emplace_back([this] {
                // volatile makes each increment a real memory access, so the compiler cannot drop
                // the work. The relaxed load is enough because the flag publishes no other data.
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    spin = spin + 1;
                }
            });
        }
    }
    ~BusyCores() {
        // The flag is set before the joins, or they would wait for ever; the joins are needed
        // because destroying a joinable std::thread ends the program.
        stop_.store(true);
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    std::size_t Count() const { return threads_.size(); }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The frame of each step's first message: a gap of more than kStepGapFrames starts a step.
std::vector<int64_t> StepStarts(const std::vector<JackPeer::Received>& received,
                                int64_t* longestSpread) {
    // Needs the messages in frame order. The gap is measured from the previous message, not from
    // the step's first, so a step trailing over several periods stays whole: frames 0, 256, 512
    // and 2,400 give starts 0 and 2,400 and a spread of 512. longestSpread is only ever raised, so
    // the caller sets its initial value; null skips it.
    std::vector<int64_t> starts;
    int64_t last = 0;
    for (const JackPeer::Received& r : received) {
        const auto frame = static_cast<int64_t>(r.frame);
        if (starts.empty() || frame - last > kStepGapFrames) {
            starts.push_back(frame);
        }
        if (longestSpread != nullptr) {
            *longestSpread = std::max(*longestSpread, frame - starts.back());
        }
        last = frame;
    }
    return starts;
}

// Longest interval minus shortest: starts 0, 2,400 and 4,801 give intervals of 2,400 and 2,401 and
// a spread of 1. Fewer than three starts leave nothing to compare, and -1 says so.
int64_t Spread(const std::vector<int64_t>& starts) {
    if (starts.size() < 3) {
        return -1;
    }
    int64_t low = INT64_MAX;
    int64_t high = INT64_MIN;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        low = std::min(low, starts[i] - starts[i - 1]);
        high = std::max(high, starts[i] - starts[i - 1]);
    }
    return high - low;
}

// Frames from a note sent at an offset inside a period to its echo.
int64_t EchoFloor() {
    // The recorder sends to the echo client and receives from it, so the result covers the whole
    // round trip. It is -1 when a client cannot join, a connection fails or no echo comes back
    // within five seconds.
    JackPeer recorder("echo_recorder");
    ReferenceClient echo("echo", ReferenceClient::Mode::Echo);
    if (!recorder.Ok() || !echo.Ok() || !recorder.Connect(recorder.OutPort(), echo.InPort()) ||
        !recorder.Connect(echo.OutPort(), recorder.InPort())) {
        return -1;
    }
    recorder.SetSendOffset(100);
    recorder.Send({0x90, 60, 100});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (recorder.ReceivedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto received = recorder.Taken();
    return received.empty() ? -1
                            : static_cast<int64_t>(received[0].frame - recorder.SentFrame());
}

// Filled by RunKeys and read by Print. The -1 values mean not measured, and latencyFrames left at
// 0 tells RunKeys that the measurement never took place.
struct Run {
    int steps = 0;
    std::size_t messages = 0;
    std::vector<int64_t> intervals;  // frames between consecutive steps' first messages
    int64_t inputToFirstStep = -1;   // frames from the note-on's frame to the first step's
    int64_t longestStepSpread = 0;   // frames from a step's first message to its last
    uint32_t latencyFrames = 0;
    std::string timer;
    int64_t exactClientSpread = -1;  // the exact-offset client's, in the same run
};

// Takes a copy, so sorting leaves the caller's time order alone. The index rounds down: for 400
// values, 0.99 * 399 = 395.01 picks index 395. There must be at least one value, which Print
// ensures by returning early.
int64_t Percentile(std::vector<int64_t> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

double Ms(double frames) {
    return frames / kFramesPerMs;
}

bool ChooseJackPort(Engine& engine, const std::string& port, bool input) {
    const DeviceMatch match = MatchDevice("jack:" + port, input, engine.Devices());
    if (!match) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: %s\n", match.error.c_str());
        return false;
    }
    engine.SelectDevice(midi::DeviceInfo(*match.device));
    return true;
}

// Joins the recording clients first, then starts the engine, connects it, plays for the given
// seconds and works out the figures once the engine has stopped. False means that the run could
// not be set up and that a message was printed.
bool RunKeys(int keys, bool fullyEnabled, bool load, int seconds, Run& run) {
    const std::size_t messagesPerStep = fullyEnabled ? 59 : 50;
    // Room for 20 steps a second, 10 spare steps and 1,000 further messages. For 128 fully enabled
    // keys over 20 s that is 128 * 59 * 410 + 1,000 = 3,097,320.
    const std::size_t capacity = static_cast<std::size_t>(keys) * messagesPerStep *
                                     (static_cast<std::size_t>(seconds) * 20 + 10) +
                                 1000;
    JackPeer recorder("recorder", capacity);
    if (!recorder.Ok()) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: the recording client cannot join\n");
        return false;
    }
    JackPeer exactRecorder("exact_recorder");
    ReferenceClient exact("exact", ReferenceClient::Mode::ExactSteps);
    if (!exactRecorder.Ok() || !exact.Ok() ||
        !exactRecorder.Connect(exact.OutPort(), exactRecorder.InPort())) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: the exact-offset client cannot join\n");
        return false;
    }
    // Declared before the engine that is built on it, so it is destroyed after it.
    midi::JackPorts jack;
    const auto engine = std::make_unique<Engine>(jack);
    engine->Start();
    // The keys are set up before the input is connected, so the first note-on finds its key's
    // settings complete.
    for (int k = 0; k < keys; ++k) {
        engine->model.keySettings[k].part = 1;
        PlayEveryStepAt300Bpm(engine->model.keySettings[k], fullyEnabled);
    }
    // The order matters, and && stops at the first failure: the engine's input and output are
    // chosen first, then the recorder's output is connected to the engine's input, over which the
    // note-ons will travel.
    const bool chosen =
        ChooseJackPort(*engine, "keytrig:midi_in", true) &&
        ChooseJackPort(*engine, recorder.InPort(), false) &&
        jack_connect(recorder.Client(), recorder.OutPort().c_str(), "keytrig:midi_in") == 0;
    // If the engine is not active the block is skipped and latencyFrames stays 0, which the check
    // after Stop turns into a failed run.
    if (chosen && engine->engineActive == 1) {
        run.latencyFrames = jack.LatencyFrames();
        run.timer = engine->Timer().Description();
        recorder.SetSendOffset(100);
        for (int k = 0; k < keys; ++k) {
            // Note number k starts key k, so the first `keys` entries of keySettings are the ones
            // that play.
            recorder.Send({0x90, static_cast<uint8_t>(k), 100});
        }
        // Remembers how many notes the exact-offset client had already delivered, so its spread
        // covers only this run's measuring time.
        const std::size_t exactBefore = exactRecorder.ReceivedCount();
        {
            // The inner scope ends the load as soon as the sleep is over, so the spinning threads
            // are joined before the results are evaluated. Without load the pointer is null and
            // nothing spins.
            std::unique_ptr<BusyCores> busy = load ? std::make_unique<BusyCores>() : nullptr;
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        }
        run.exactClientSpread = Spread(StepStarts(exactRecorder.Taken(exactBefore), nullptr));
    }
    // Stopping comes before the recorder is read, so the engine adds no more steps to what is
    // evaluated.
    engine->Stop();
    if (!chosen || run.latencyFrames == 0) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: the JACK ports could not be chosen\n");
        return false;
    }

    const std::vector<JackPeer::Received> received = recorder.Taken();
    run.messages = received.size();
    const std::vector<int64_t> stepFrames = StepStarts(received, &run.longestStepSpread);
    run.steps = static_cast<int>(stepFrames.size());
    // Starts at the second step, so n steps give n - 1 intervals, and a run with a single step
    // leaves the list empty.
    for (std::size_t i = 1; i < stepFrames.size(); ++i) {
        run.intervals.push_back(stepFrames[i] - stepFrames[i - 1]);
    }
    if (!stepFrames.empty()) {
        run.inputToFirstStep = stepFrames.front() - static_cast<int64_t>(recorder.SentFrame());
    }
    return true;
}

void Print(const char* title, const Run& run, const char* spreadLine) {
    std::printf("%s: %d steps, %zu messages\n  timer: %s\n", title, run.steps, run.messages,
                run.timer.c_str());
    // The percentiles and the minimum and maximum below need at least one interval, so this return
    // must stay ahead of them.
    if (run.intervals.empty()) {
        std::printf("  too few steps to measure\n");
        return;
    }
    int64_t maxDeviation = 0;
    for (const int64_t interval : run.intervals) {
        // Early and late steps count alike: intervals of 2,390 and 2,405 frames give a maximum
        // deviation of 10.
        maxDeviation = std::max(maxDeviation, std::abs(interval - kStepFrames));
    }
    const int64_t p50 = Percentile(run.intervals, 0.50);
    const int64_t p99 = Percentile(run.intervals, 0.99);
    std::printf("  step interval p50: %lld frames (%.3f ms)\n", static_cast<long long>(p50),
                Ms(static_cast<double>(p50)));
    std::printf("  step interval p99: %lld frames (%.3f ms)\n", static_cast<long long>(p99),
                Ms(static_cast<double>(p99)));
    std::printf("  max deviation from %.0f ms: %lld frames (%.3f ms)\n", kStepMs,
                static_cast<long long>(maxDeviation), Ms(static_cast<double>(maxDeviation)));
    std::printf("  longest step from first to last message: %lld frames (%.3f ms)\n",
                static_cast<long long>(run.longestStepSpread),
                Ms(static_cast<double>(run.longestStepSpread)));
    std::printf(
        "  input-to-first-step latency: %lld frames (%.3f ms; fixed output latency "
        "%u frames)\n",
        static_cast<long long>(run.inputToFirstStep), Ms(static_cast<double>(run.inputToFirstStep)),
        run.latencyFrames);
    // This is the range from shortest to longest interval, in the same unit as exactClientSpread,
    // so the two can be compared directly. A null spreadLine leaves the line out.
    const auto [low, high] = std::minmax_element(run.intervals.begin(), run.intervals.end());
    if (spreadLine != nullptr) {
        std::printf("%s: %lld frames (exact-offset client in the same run: %lld frames)\n",
                    spreadLine, static_cast<long long>(*high - *low),
                    static_cast<long long>(run.exactClientSpread));
    }
}
}  // namespace

// Returns 2 for a bad option, 1 when the server or a run fails, and 0 after a full run or when
// JACK is missing, which counts as skipped.
int RunBenchmarks(int argc, char** argv) {
    const std::optional<int> parsed = ParseSecondsOption(argc, argv, 20);
    if (!parsed) {
        return 2;
    }
    const int seconds = *parsed;
    if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
        std::printf("keytrig_jack_timing_bench: skipped: %s\n", reason.c_str());
        return 0;
    }
    JackServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: %s\n", server.Problem().c_str());
        return 1;
    }
    std::printf("%s; %d s a run\n", server.Command().c_str(), seconds);
    // Measured before the runs, while the engine and the load are absent. A failure does not end
    // the program; the summary then prints -1 as the floor.
    const int64_t echo = EchoFloor();
    // The summary takes its figures by position: done[0] must be the quiet single key and done[2]
    // the 128 keys, so reordering or inserting rows means changing those indexes.
    const struct {
        const char* title;
        int keys;
        bool fullyEnabled;
        bool load;
        const char* spreadLine;
    } runs[] = {
        {"1 key at 300 BPM, every step on", 1, false, false, "jack step interval spread"},
        {"1 key at 300 BPM, every core but one busy", 1, false, true,
         "jack step interval spread under load"},
        {"128 keys at 300 BPM, fully enabled steps", kKeyCount, true, false, nullptr},
    };
    std::vector<Run> done;
    for (const auto& r : runs) {
        Run run;
        // Giving up at the first failed run also guarantees that `done` holds an entry for each
        // row when the summary indexes it.
        if (!RunKeys(r.keys, r.fullyEnabled, r.load, seconds, run)) {
            return 1;
        }
        Print(r.title, run, r.spreadLine);
        done.push_back(run);
    }
    std::printf("jack input to first step: %lld frames, floor (echo) %lld frames\n",
                static_cast<long long>(done[0].inputToFirstStep), static_cast<long long>(echo));
    // Messages spread over three consecutive buffers have their first and last two periods apart,
    // hence 2 * 256 = 512 frames as the floor.
    std::printf("jack 128-key step smear: %lld frames (a step of %zu messages fills three "
                "periods' port buffers: the floor is two periods, %u frames)\n",
                static_cast<long long>(done[2].longestStepSpread), midi::kHeaviestTickMessages,
                2 * JackServer::kPeriodFrames);
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
