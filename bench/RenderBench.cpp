// The offline render of a performance against the engine's own idle pass, measured in
// the same run: an hour of 16 keys playing fully enabled steps at 300 BPM should cost at
// most 3 times BM_TickIdle (IdleTickBench.cpp) times 3,600,000, through the renderer and
// through the render command.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "KeySetups.h"
#include "keytrig/cli/RenderCommand.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/io/EventText.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/io/SmfWriter.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace io;
using namespace cli;
using namespace test;

namespace {

constexpr int kPlayingKeys = 16;

enum class Output { Count = 0, MidiFile = 1, Text = 2 };

// Counts the messages and folds them into a checksum, so that none can be optimised away.
class CountingSink final : public TimedMessageSink {
  public:
    bool Add(int64_t ms, midi::MessageWord message) override {
        ++count;
        checksum = checksum * 31 + static_cast<uint64_t>(ms) + message;
        return true;
    }
    uint64_t count = 0;
    uint64_t checksum = 0;
};

// Takes any bytes and remembers only where it is, so a MIDI file can be written in full
// (its track length is filled in by seeking back) without a disk or memory in the way.
class DiscardingBuffer final : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        Advance(1);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        Advance(n);
        return n;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (dir == std::ios_base::beg) {
            position_ = off;
        } else {
            position_ += off;
        }
        return position_;
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        position_ = pos;
        return position_;
    }

  private:
    void Advance(std::streamsize n) {
        position_ += n;
        end_ = std::max(end_, position_);
    }
    off_type position_ = 0;
    off_type end_ = 0;
};

class ForwardingSink final : public TimedMessageSink {
  public:
    explicit ForwardingSink(TimedMessageSink& to) : to_(to) {}
    bool Add(int64_t ms, midi::MessageWord message) override {
        ++count;
        return to_.Add(ms, message);
    }
    uint64_t count = 0;

  private:
    TimedMessageSink& to_;
};

void SetUpSixteenFullKeys(Model& model, std::vector<TimedMessage>& input) {
    SetDefaultSettings(model);
    for (int k = 1; k <= kPlayingKeys; ++k) {
        KeySetting& key = model.keySettings[k];
        key.part = 1 + k % 10;  // no Audio In: every step sends all 59 messages
        PlayEveryStepAt300Bpm(key);
        input.push_back({0, midi::MakeMessage(0x90, k, 100)});
    }
}

// Argument ms: the length of the performance; sink: 0 counts the messages, 1 writes them
// as a MIDI file and 2 as event text, both to a stream that discards the bytes.
void BM_Render(benchmark::State& state) {
    const int64_t durationMs = state.range(0);
    const auto output = static_cast<Output>(state.range(1));
    std::vector<TimedMessage> input;
    const auto model = std::make_unique<Model>();
    SetUpSixteenFullKeys(*model, input);
    uint64_t messages = 0;
    for (auto _ : state) {
        DiscardingBuffer discarded;
        std::ostream stream(&discarded);
        CountingSink counting;
        SmfWriter midi(stream);
        EventTextWriter text(stream);
        TimedMessageSink* sinks[] = {&counting, &midi, &text};
        ForwardingSink sink(*sinks[static_cast<int>(output)]);
        const Result<RenderSummary> summary =
            Render(*model, input, RenderOptions{}, durationMs, sink);
        const Outcome finished = output == Output::MidiFile ? midi.Finish(durationMs)
                                 : output == Output::Text   ? text.Finish()
                                                            : Outcome();
        if (!summary || !finished) {
            state.SkipWithError(!summary ? summary.error().c_str() : finished.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(counting.checksum);
        messages = sink.count;
    }
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_Render)
    ->ArgNames({"ms", "sink"})
    ->Args({10'000, static_cast<int>(Output::Count)})
    ->Args({3'600'000, static_cast<int>(Output::Count)})
    ->Args({3'600'000, static_cast<int>(Output::MidiFile)})
    ->Args({3'600'000, static_cast<int>(Output::Text)})
    ->Unit(benchmark::kMillisecond);

// The render command as a user runs it, less the process start: the preset and the
// performance read from files, the MIDI file written to disk (a folder under TMPDIR or
// /tmp) through the atomic writer, fsync included.
void BM_RenderCommand(benchmark::State& state) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (fs::path(base ? base : "/tmp") / "keytrig-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const fs::path folder = pattern;
    std::vector<TimedMessage> input;
    const auto model = std::make_unique<Model>();
    SetUpSixteenFullKeys(*model, input);
    RenderCommandOptions options;
    options.preset = (folder / "bench.preset").string();
    options.events = (folder / "bench.txt").string();
    options.output = (folder / "bench.mid").string();
    options.durationMs = state.range(0);
    std::ofstream(options.events) << [&] {
        std::string lines;
        for (const TimedMessage& event : input) {
            lines += FormatEventLine(event.ms, event.message) + "\n";
        }
        return lines;
    }();
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*model, *image);
    if (!SavePresetFile(*image, options.preset)) {
        state.SkipWithError("cannot save the preset");
        fs::remove_all(folder);
        return;
    }
    std::ostringstream text;
    std::ostringstream notes;
    for (auto _ : state) {
        if (const Outcome status = RunRender(options, text, notes); !status) {
            state.SkipWithError(status.error().c_str());
            break;
        }
    }
    state.counters["file MB"] = static_cast<double>(fs::file_size(options.output)) / 1e6;
    fs::remove_all(folder);
}
BENCHMARK(BM_RenderCommand)
    ->ArgName("ms")
    ->Arg(10'000)
    ->Arg(3'600'000)
    ->Unit(benchmark::kMillisecond);

// Prints the usual table, then each render against the idle pass times its length.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            seconds_[run.benchmark_name()] =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }

    void PrintRatios() const {
        const auto idle = seconds_.find("BM_TickIdle/meter:0");
        if (idle == seconds_.end()) {
            return;
        }
        std::printf("\nidle pass (BM_TickIdle/meter:0): %.1f ns\n", idle->second * 1e9);
        for (const auto& [name, seconds] : seconds_) {
            long long ms = 0;
            int sink = 0;
            if (std::sscanf(name.c_str(), "BM_Render/ms:%lld/sink:%d", &ms, &sink) != 2 &&
                std::sscanf(name.c_str(), "BM_RenderCommand/ms:%lld", &ms) != 1) {
                continue;
            }
            const double budget = idle->second * static_cast<double>(ms);
            std::printf("%s: %.3f s against idle pass x %lld = %.3f s: ratio %.2f (goal <= 3)\n",
                        name.c_str(), seconds, ms, budget, seconds / budget);
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
