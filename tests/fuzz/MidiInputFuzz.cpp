// Any MIDI input at any times into the sequencer: clock, transport, song position, notes
// and controllers on any channel, under each clock. The input:
//   byte 0   the clock: bits 0-1 Free, Internal, Follow (2 and 3); bits 2-4 Clock Smoothing
//            (modulo 6 ms); bit 5 Send MIDI Clock; bits 6-7 the pattern mode (modulo 3)
//   byte 1   key k plays part (k + byte 1) modulo 11 (Audio In holds its note)
//   then 4 bytes a message (at most 256): its time after the one before in quarters of a
//   millisecond, and its three bytes as they come.
// The ticks run at simulated milliseconds (a gap of more than a few is jumped). Checks: no
// crash; the tempo shown within 20..300 BPM; under Follow no step for a pulse that never
// came (a key's position moves past the last pulse only by a launch to the next
// sixteenth; not checked in a tick that reads a Start or a Song Position, which may move
// it back); every message
// sent a status byte with data bytes below 0x80; and after every key has gone up and a Panic, no
// note still sounding.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kQuarterMs = kMs / 4;
constexpr int64_t kLongestGapTicks = 1;  // a longer silence is jumped
constexpr int kTailTicks = 4;
constexpr std::size_t kMostMessages = 256;  // the rest of a longer input is not played
constexpr int kStepPulses = kStepPulsesPerBpm / 120;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// One engine for the whole run (the fuzzer never ends the process normally); each input
// leaves it as it found it: every key stopped, no note sounding, the clock Free.
struct FuzzEngine {
    midi::VirtualPorts backend{{{"Fuzz In", true}, {"Fuzz Out", false}}, 1 << 20};
    Engine engine{backend};

    FuzzEngine() {
        SetDefaultSettings(engine.model);
        for (int p = 0; p < kSoundParamCount; ++p) {
            engine.model.patternSettings.sendFlags[p] = 0;  // a step: its preamble and note
        }
        for (KeySetting& key : engine.model.keySettings) {
            key.bpm = 120;
            key.msPerStep = MsPerStepFromBpm(120);
            for (int s = 0; s < kStepCount; ++s) {
                key.steps[ParamIndex(StepParam::StepOn)][s] = s % 3 != 2 ? 1 : 0;
            }
        }
        Require(engine.StartWithoutTimer(kIn, kOut, 1 << 16));
        backend.SetRecordTimes(kOut, false);
    }
};

FuzzEngine& Fuzzed() {
    static auto* fuzzed = new FuzzEngine;
    return *fuzzed;
}

struct Place {
    ClockKey::State state;
    int64_t pulse;
};

class Run {
  public:
    explicit Run(Engine& engine) : engine_(engine) {}

    void TickUntil(int64_t timeNs) {
        if (timeNs / kMs - tick_ > kLongestGapTicks) {
            tick_ = timeNs / kMs - kLongestGapTicks;
        }
        while (tick_ * kMs < timeNs) {
            Tick();
        }
    }
    void Tick() {
        ClockRuntime& rt = engine_.clockRuntime;
        const bool follow = rt.appliedMode == ClockModeValue(ClockMode::Follow);
        Place before[kKeyCount];
        for (int k = 0; follow && k < kKeyCount; ++k) {
            before[k] = {rt.keys[k].state, rt.keys[k].pulse};
        }
        engine_.Tick(tick_ * kMs);
        ++tick_;
        const int32_t tempo = rt.shownTempoMilli;
        Require(tempo == 0 || (tempo >= 20'000 && tempo <= 300'000));
        if (!follow || rt.appliedMode != ClockModeValue(ClockMode::Follow)) {
            return;
        }
        const bool moved = positionMoved_;
        positionMoved_ = false;
        if (moved) {
            return;  // Start or a Song Position may have moved the position back in the tick
        }
        const int64_t last = rt.clock.LastPulse(0);
        for (int k = 0; k < kKeyCount; ++k) {
            const ClockKey& key = rt.keys[k];
            if (before[k].state == ClockKey::State::Playing &&
                key.state == ClockKey::State::Playing && key.pulse > before[k].pulse) {
                Require(key.pulse - kStepPulses <= last);
            }
        }
    }
    int64_t NowNs() const { return tick_ * kMs; }
    // A message the next tick reads.
    void Fed(midi::MessageWord message) {
        const int status = midi::MessageStatus(message);
        positionMoved_ = positionMoved_ || status == 0xFA || status == 0xF2;
    }

  private:
    Engine& engine_;
    int64_t tick_ = 1;
    bool positionMoved_ = false;
};

// Every message sent is whole, and no note sounds at the end.
void CheckSent(midi::VirtualPorts& backend) {
    std::array<std::array<bool, 128>, 16> sounding{};
    for (const auto& event : backend.WrittenView(kOut)) {
        const int status = midi::MessageStatus(event.message);
        const int data1 = midi::MessageData1(event.message);
        const int data2 = midi::MessageData2(event.message);
        Require(status >= 0x80 && data1 < 0x80 && data2 < 0x80);
        if ((status & 0xF0) == 0x90 || (status & 0xF0) == 0x80) {
            sounding[status & 0x0F][data1] = (status & 0xF0) == 0x90 && data2 > 0;
        }
    }
    for (const auto& channel : sounding) {
        for (const bool note : channel) {
            Require(!note);
        }
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    FuzzEngine& fuzzed = Fuzzed();
    Engine& engine = fuzzed.engine;
    Model& model = engine.model;
    if (size < 2) {
        return 0;
    }
    const uint8_t clock = data[0];
    constexpr ClockMode kModes[] = {ClockMode::Free, ClockMode::Internal, ClockMode::Follow,
                                    ClockMode::Follow};
    model.patternSettings.patternMode = (clock >> 6) % 3;
    for (int k = 0; k < kKeyCount; ++k) {
        model.keySettings[k].part = (k + data[1]) % kPartCount;
    }
    model.clockSettings.smoothingMs = ((clock >> 2) & 7) % (kMaxClockSmoothingMs + 1);
    model.clockSettings.sendClock = (clock >> 5) & 1;
    model.clockSettings.mode = ClockModeValue(kModes[clock & 3]);

    Run run(engine);
    int64_t timeNs = run.NowNs();
    for (std::size_t at = 2; at + 4 <= std::min(size, 2 + 4 * kMostMessages); at += 4) {
        timeNs += data[at] * kQuarterMs;
        run.TickUntil(timeNs);
        const midi::MessageWord message =
            midi::MakeMessage(data[at + 1], data[at + 2], data[at + 3]);
        Require(fuzzed.backend.FeedAt(kIn, message, timeNs));
        run.Fed(message);
    }
    run.TickUntil(timeNs + kTailTicks * kMs);

    // Every key up, then Panic: nothing may sound any more.
    for (int k = 0; k < kKeyCount; ++k) {
        Require(fuzzed.backend.FeedAt(kIn, midi::MakeMessage(model.midiSetup.inNoteOffStatus, k, 0),
                                      run.NowNs()));
    }
    run.Tick();
    engine.Panic();
    for (int t = 0; t < 3; ++t) {
        run.Tick();
    }
    CheckSent(fuzzed.backend);
    model.clockSettings.mode = ClockModeValue(ClockMode::Free);
    run.Tick();
    fuzzed.backend.ClearWritten(kOut);
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
