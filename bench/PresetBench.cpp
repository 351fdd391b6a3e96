// Loading and saving a preset file against plain file calls on the same 591,484 bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::bench {

using namespace model;
using namespace io;

namespace fs = std::filesystem;

namespace {

// A folder of its own under TMPDIR (or /tmp) with a preset of the defaults in it, and the
// engine that loads and saves it.
class BenchFolder {
  public:
    // Failure here ends the process, since every benchmark below needs this folder. mkdtemp
    // replaces the six X's in place, which is why the name is held in a modifiable string.
    BenchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (fs::path(base ? base : "/tmp") / "keytrig-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        // Must come before the save, because Preset() builds its result from path_.
        path_ = pattern;
        if (!SavePresetFile(engine_.Get(), Preset())) {
            std::exit(1);
        }
    }
    ~BenchFolder() { fs::remove_all(path_); }
    fs::path Preset() const { return path_ / "bench.preset"; }
    fs::path Plain() const { return path_ / "plain.bin"; }
    engine::Engine& Engine() const { return engine_.Get(); }

  private:
    // Mutable, so that the const reference from Folder() can still hand out an engine that loading
    // may change.
    mutable BenchEngine engine_;
    fs::path path_;
};

// The folder and engine are made on the first call and shared from then on. Each benchmark calls
// this before its timed loop, so the set-up is never measured.
const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

void BM_LoadPresetFile(benchmark::State& state) {
    const fs::path path = Folder().Preset();
    for (auto _ : state) {
        // A load that succeeds on an empty file counts as a failure too, as its time would say
        // nothing about reading a full preset.
        if (const Result<PresetFileDone> loaded = LoadPresetFile(Folder().Engine(), path, {});
            !loaded || loaded->emptyFile) {
            state.SkipWithError("load failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPresetBytes));
}
BENCHMARK(BM_LoadPresetFile)->Unit(benchmark::kMicrosecond);

// open, read and close into a buffer made beforehand.
void BM_PlainRead(benchmark::State& state) {
    const fs::path path = Folder().Preset();
    // The spare byte keeps the loop going until read reports the end of the file: the first read
    // may return all 591,484 bytes, then a second asks for 1 and gets 0.
    std::vector<std::uint8_t> buffer(kPresetBytes + 1);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        std::size_t got = 0;
        for (ssize_t n;
             got < buffer.size() && (n = read(fd, buffer.data() + got, buffer.size() - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPresetBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

void BM_SavePresetFile(benchmark::State& state) {
    const fs::path path = Folder().Preset();
    for (auto _ : state) {
        if (!SavePresetFile(Folder().Engine(), path)) {
            state.SkipWithError("save failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPresetBytes));
}
BENCHMARK(BM_SavePresetFile)->Unit(benchmark::kMicrosecond);

// open a temporary, write, fsync, close and rename over the target: what a safe save
// needs at the least.
void BM_PlainWrite(benchmark::State& state) {
    // A target apart from the preset, which the load benchmarks still need intact.
    const fs::path path = Folder().Plain();
    // Kept in the target's folder because rename cannot cross file systems.
    const fs::path temporary = Folder().Plain().string() + ".tmp";
    const std::vector<std::uint8_t> buffer(kPresetBytes, 0x5A);
    for (auto _ : state) {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t put = 0;
        // Repeats after a partial write; an error or a zero return leaves put short, which the
        // check after close catches.
        for (ssize_t n; put < buffer.size() &&
                        (n = write(fd, buffer.data() + put, buffer.size() - put)) > 0;) {
            put += static_cast<std::size_t>(n);
        }
        // Flushed before the rename, so the final name never refers to data that has not reached
        // the disk.
        fsync(fd);
        close(fd);
        // A short write skips the rename, leaving the previous target in place.
        if (put != buffer.size() || rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("plain write failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPresetBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace keytrig::bench

BENCHMARK_MAIN();
