/*
 * Checks loading and saving presets on a live engine, mainly where something goes wrong. Test
 * files are built by filling a PresetImage, encoding it and writing the bytes to a temporary
 * folder; LoadPresetFile then brings them into the engine. Refused loads are compared with a
 * snapshot taken beforehand, and failed saves with the old file's bytes. The last two groups load
 * while keys are playing and follow the MIDI output tick by tick, so discarding earlier output
 * with TakeSent before the load matters.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ModelState.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Encoded(const PresetImage& image) {
    // The span has a fixed extent, so the vector must already hold exactly kPresetBytes when its
    // data is wrapped.
    std::vector<std::uint8_t> bytes(kPresetBytes);
    EncodePreset(image, std::span<std::uint8_t, kPresetBytes>(bytes.data(), kPresetBytes));
    return bytes;
}

// A valid preset that differs from the model the tests start with (the defaults).
std::vector<std::uint8_t> OtherPreset() {
    const auto defaults = std::make_unique<Model>();
    SetDefaultSettings(*defaults);
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*defaults, *image);
    image->endStep = 15;
    image->triggerNote[3] = 99;
    for (PresetKey& key : image->keys) {
        // The tempo changes without msPerStep, which stays at the default 150: an image holds the
        // two as separate values.
        key.bpm = 140;
        key.steps[ParamIndex(StepParam::Pitch)][0] = 3;
    }
    return Encoded(*image);
}

// One file that must leave the model alone. The parameters are built before any test runs, so
// prepare is a function called later with the running test's own folder.
struct RefusedCase {
    std::string name;
    // Makes the file (or leaves it missing) and returns its path.
    std::function<fs::path(const TempFolder&)> prepare;
    bool accepted;        // an empty file is accepted, yet changes nothing
    std::string wording;  // a part of the message that tells this refusal from the others
};

// The message of a load, accepted or not.
std::string MessageOf(const Result<PresetFileDone>& result) {
    return result ? result->message : result.error();
}

// GoogleTest finds this overload by argument type and prints the case name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// Cuts a valid preset to its first length bytes, so nothing but the size is wrong. The length is
// captured by value because the lambda runs long after this function has returned.
RefusedCase Truncated(std::size_t length) {
    return {"Truncated" + std::to_string(length),
            [length](const TempFolder& folder) {
                std::vector<std::uint8_t> bytes = OtherPreset();
                bytes.resize(length);
                WriteWholeFile(folder / "short.preset", bytes);
                return folder / "short.preset";
            },
            false, "\" has an unexpected format: it is "};
}

// WithParamInterface is used instead of TestWithParam because the latter would bring in a second
// ::testing::Test base next to the fixture's.
class UnchangedByLoadTest : public EngineFixture,
                            public ::testing::WithParamInterface<RefusedCase> {};

// Whatever is wrong with the file, the model, its play state and the engine flag stay as
// they were and the menus are not touched.
TEST_P(UnchangedByLoadTest, LeavesTheModelAsItWas) {
    const RefusedCase& c = GetParam();
    TempFolder folder;
    const fs::path path = c.prepare(folder);
    std::mt19937 random(99);
    // Random contents make a partial load or a reset to the defaults visible, which a default
    // model could hide. The fixed seed repeats the same model on every run.
    FillModelAtRandom(engine->model, random);
    const ModelSnapshot before = TakeSnapshot(engine->model);
    int syncs = 0;

    const Result<PresetFileDone> result = LoadPresetFile(*engine, path, [&] { ++syncs; });

    const std::string message = MessageOf(result);
    EXPECT_EQ(static_cast<bool>(result), c.accepted) << message;
    // Success is allowed for the empty file alone, and it must say so through emptyFile; for a
    // refusal both sides are false.
    EXPECT_EQ(result && result->emptyFile, c.accepted) << message;
    EXPECT_NE(message.find(c.wording), std::string::npos) << message;
    EXPECT_NE(message.find('"' + path.string() + '"'), std::string::npos) << message;
    EXPECT_TRUE(TakeSnapshot(engine->model) == before);
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(engineActive, 1);
}

// The lengths sit at the edges of the layout. 3 and 4 lie around the first integer, 123 and 124
// around the end of the 31 leading integers (31 * 4 = 124), 4743 is one byte short of the first
// key's end (124 + 4620), and 591483 is one byte short of a whole preset.
INSTANTIATE_TEST_SUITE_P(
    Files, UnchangedByLoadTest,
    ::testing::Values(Truncated(1), Truncated(3), Truncated(4), Truncated(123), Truncated(124),
                      Truncated(4'743), Truncated(591'483),
                      RefusedCase{"Empty",
                                  [](const TempFolder& folder) {
                                      WriteWholeFile(folder / "empty.preset", {});
                                      return folder / "empty.preset";
                                  },
                                  true, "\" is empty; the key settings were left as they were."},
                      RefusedCase{"Missing",
                                  [](const TempFolder& folder) { return folder / "none.preset"; },
                                  false, "Cannot open the preset file \""},
                      RefusedCase{"Folder",
                                  [](const TempFolder& folder) {
                                      fs::create_directory(folder / "folder.preset");
                                      return folder / "folder.preset";
                                  },
                                  false, "Cannot open the preset file \""},
                      // Opening a FIFO with no writer would wait for one for good.
                      RefusedCase{"Fifo",
                                  [](const TempFolder& folder) {
                                      mkfifo((folder / "fifo.preset").c_str(), 0600);
                                      return folder / "fifo.preset";
                                  },
                                  false, "Cannot open the preset file \""}),
    [](const auto& info) { return info.param.name; });

using PresetFileTest = EngineFixture;

TEST_F(PresetFileTest, UnreadableFileCannotBeOpened) {
    TempFolder folder;
    const fs::path path = folder / "locked.preset";
    WriteWholeFile(path, OtherPreset());
    GiveToUnprivileged(path);
    // The owner may write but not read. Root would ignore these bits, so the load below goes
    // through RunUnprivileged.
    fs::permissions(path, fs::perms::owner_write);
    const ModelSnapshot before = TakeSnapshot(engine->model);

    const UnprivilegedOutcome outcome = RunUnprivileged([&](std::string& text) {
        const Result<PresetFileDone> result = LoadPresetFile(*engine, path, {});
        text = MessageOf(result);
        // The two findings are packed into one number: 0 is a refusal with the model unchanged, 1
        // a load that succeeded, and 100 is added if the model changed, so 101 means both.
        return (result ? 1 : 0) + (TakeSnapshot(engine->model) == before ? 0 : 100);
    });

    EXPECT_EQ(outcome.status, 0) << outcome.text;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(outcome.text.rfind("Cannot open the preset file \"", 0), 0u) << outcome.text;
    EXPECT_NE(outcome.text.find(path.string()), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find("Permission denied"), std::string::npos) << outcome.text;
}

// One way for a save to fail. Both permission sets are applied after the old file has been
// written, as they may forbid writing it.
struct FailedSaveCase {
    std::string name;
    fs::perms folderPermissions;
    fs::perms filePermissions;
    bool diskFull;  // the write stops after a few bytes, as on a full disk
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
    *out << c.name;
}

// Writing past the limit fails with EFBIG (SIGXFSZ ignored), even for root.
Result<PresetFileDone> SaveWithFileSizeLimit(Engine& engine, const fs::path& path, rlim_t limit) {
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    // Only the soft limit is lowered; with the hard limit kept, the process can raise it again
    // without privileges.
    limited.rlim_cur = limit;
    // The signal is ignored before the limit drops, because its default action ends the process.
    // The old handler returns only after the limit has been restored.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    Result<PresetFileDone> result = SavePresetFile(engine, path);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

class FailedSaveTest : public EngineFixture,
                       public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, KeepsTheOldFileAndLeavesNoTemporary) {
    const FailedSaveCase& c = GetParam();
    TempFolder parent;
    // The permissions are changed on a subfolder, which leaves the TempFolder around it untouched.
    const fs::path folder = parent / "presets";
    const fs::path path = folder / "old.preset";
    fs::create_directory(folder);
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
    WriteWholeFile(path, old);
    GiveToUnprivileged(folder);
    GiveToUnprivileged(path);
    fs::permissions(path, c.filePermissions);
    fs::permissions(folder, c.folderPermissions);

    const UnprivilegedOutcome outcome = RunUnprivileged([&](std::string& text) {
        const Result<PresetFileDone> result =
            c.diskFull ? SaveWithFileSizeLimit(*engine, path, 4096) : SavePresetFile(*engine, path);
        text = MessageOf(result);
        return result ? 0 : 1;
    });

    // Without write permission on the folder its entries could not be deleted, so full access is
    // restored before the checks and the cleanup.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(outcome.status, 1) << "the save must fail";
    EXPECT_NE(outcome.text.find('"' + path.string() + '"'), std::string::npos) << outcome.text;
    EXPECT_EQ(ReadWholeFile(path), old);
    std::vector<std::string> left;
    // The iterator also returns names that begin with a dot, so a hidden temporary would be found
    // too.
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"old.preset"});
}

using fs::perms;
// Each case blocks the save at another point. A read-only folder allows no new entry. A read-only
// file in a writable folder could still be replaced by a rename, yet the save must refuse it. With
// DiskFull the permissions allow everything, but writing stops at 4096 of the preset's 591,484
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Permissions, FailedSaveTest,
    ::testing::Values(FailedSaveCase{"ReadOnlyFolder", perms::owner_read | perms::owner_exec,
                                     perms::owner_read | perms::owner_write, false},
                      FailedSaveCase{"ReadOnlyFile", perms::owner_all, perms::owner_read, false},
                      FailedSaveCase{"DiskFull", perms::owner_all,
                                     perms::owner_read | perms::owner_write, true}),
    [](const auto& info) { return info.param.name; });

// Keys that play on through a load: key 1 inside the new range keeps its counters and
// plays its next step with the new values; key 20, whose step lies outside the new range,
// starts over at the start step.
TEST_F(PresetFileTest, PlayingKeysGoOnWithTheNewValues) {
    keySettings[20].msPerStep = 10;
    KeyDown(1);
    KeyDown(20);
    Tick(205);  // key 1 played steps 1 and 2, key 20 steps 1 to 21
    TakeSent();

    auto image = std::make_unique<PresetImage>();
    CapturePreset(engine->model, *image);
    // The new range is 0 to 9. Key 1 has played two steps and stands at index 2, inside it; key 20
    // has played 21 steps and is past it.
    image->endStep = 9;
    image->triggerNote[2] = 50;
    image->triggerNote[3] = 51;
    PresetKey& one = image->keys[1];
    one.part = 2;
    for (int s = 0; s < kStepCount; ++s) {
        one.steps[ParamIndex(StepParam::Pitch)][s] = 10;
        // The default pattern has StepOn set at step 0 alone, so without this key 1's third step
        // would send no trigger.
        one.steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    image->keys[20].part = 3;
    // After its restart key 20 stays quiet for 1000 ticks, so the next output further down can
    // come only from key 1.
    image->keys[20].msPerStep = 1000;
    TempFolder folder;
    WriteWholeFile(folder / "live.preset", Encoded(*image));

    int engineFlagDuringSync = -1;
    bool lockFreeDuringSync = false;
    const Result<PresetFileDone> result = LoadPresetFile(*engine, folder / "live.preset", [&] {
        engineFlagDuringSync = engineActive;
        lockFreeDuringSync = engine->engineLock.try_lock();
        // A successful try_lock takes the lock, so it has to be given back at once.
        if (lockFreeDuringSync) {
            engine->engineLock.unlock();
        }
    });
    ASSERT_TRUE(result && !result->emptyFile) << result.error();
    EXPECT_EQ(engineFlagDuringSync, 0);
    EXPECT_TRUE(lockFreeDuringSync);
    EXPECT_EQ(engineActive, 1);

    const KeySetting& key1 = keySettings[1];
    const KeySetting& key20 = keySettings[20];
    EXPECT_EQ(key1.active, 1);
    EXPECT_EQ(key1.tickCount, 205);
    EXPECT_EQ(key1.currentStep, 2);
    EXPECT_EQ(key20.active, 1);
    EXPECT_EQ(key20.tickCount, 0);
    EXPECT_EQ(key20.loopCount, 0);
    EXPECT_EQ(key20.currentStep, 0);

    Tick();
    const MidiList restarted = TakeSent();
    ASSERT_FALSE(restarted.empty());
    // Part 3's new trigger note shows that the restarted step already uses the loaded values. The
    // trigger is the last thing a step sends, so the end of the list is compared.
    EXPECT_EQ(MidiList(restarted.end() - 2, restarted.end()), Trigger(51));
    int ticks = 1;
    MidiList next;
    // The bound ends the loop if key 1 never plays, so the test fails instead of hanging.
    while (next.empty() && ticks < 1000) {
        Tick();
        ++ticks;
        next = TakeSent();
    }
    // Key 1's steps are due at counts 0, 150 and 300. Its count stands at 205 after the load, so
    // the first tick handles 205 and the 96th handles 300.
    EXPECT_EQ(ticks, 300 - 205 + 1) << "key 1's third step is due at its tick 300";
    const MidiList pitch = Nrpn(8, 10);  // Part 2's Pitch
    EXPECT_NE(std::search(next.begin(), next.end(), pitch.begin(), pitch.end()), next.end());
    // Taking the last two entries of a shorter list would step before its beginning, so the size
    // is asserted first.
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(MidiList(next.end() - 2, next.end()), Trigger(50));
}

// One step range that lies partly or wholly outside the 64 steps, or is reversed, with a pattern
// mode to go with it.
struct HostileCase {
    std::string name;
    int32_t patternMode, startStep, endStep;
    bool plays;  // whether a step within the step arrays comes due in 10,000 ticks
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileFileTest : public EngineFixture, public ::testing::WithParamInterface<HostileCase> {};

// Values this program never writes are stored as read and never index out of range or
// reach the output as a data byte above 127 (the sanitizer builds check the indexing).
TEST_P(HostileFileTest, IsStoredAsReadAndPlaysSafely) {
    const HostileCase& c = GetParam();
    auto image = std::make_unique<PresetImage>();
    image->patternMode = c.patternMode;
    image->startStep = c.startStep;
    image->endStep = c.endStep;
    const int32_t flags[] = {1, 2, -1, 1, INT_MIN};
    for (int p = 0; p < kSoundParamCount; ++p) {
        image->sendFlags[p] = flags[p % 5];
    }
    const int32_t notes[] = {1000, -5, 128, 255, INT_MAX, INT_MIN, 127};
    for (int row = 0; row < kPartCount; ++row) {
        image->triggerNote[row] = notes[row % 7];
    }
    // Parts and lengths are picked by the same k % 7, so the pairs are fixed: part 57 goes with
    // length 1, part 0 with INT_MAX, part 1 with 3. Valid part numbers are 0 to 10.
    const int32_t parts[] = {57, -1, 11, INT_MIN, 0, 1, 10};
    const int32_t lengths[] = {1, 0, -7, 2, INT_MAX, 3, INT_MIN};
    for (int k = 0; k < kKeyCount; ++k) {
        PresetKey& key = image->keys[k];
        key.part = parts[k % 7];
        key.bpm = -k;
        key.msPerStep = lengths[k % 7];
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                // StepOn takes 0, 1 and 2, lowered by 5 at every seventh step, so it ranges from
                // -5 to 2. The other parameters swing between values near INT_MAX at even steps
                // and near INT_MIN at odd ones, far outside a data byte.
                key.steps[p][s] = p == ParamIndex(StepParam::StepOn)
                                      ? (s + k) % 3 - (s % 7 == 0 ? 5 : 0)
                                      : (s % 2 ? INT_MIN + s * 977 + p : 0x7FFF0000 + p);
            }
        }
    }
    TempFolder folder;
    WriteWholeFile(folder / "hostile.preset", Encoded(*image));
    // 3 and 7 share no factor, so the keys already playing at the load cover all seven pairs of
    // part and length.
    for (int k = 0; k < kKeyCount; k += 3) {
        KeyDown(k);
    }
    Tick(50);
    TakeSent();

    const Result<PresetFileDone> loaded = LoadPresetFile(*engine, folder / "hostile.preset", {});
    ASSERT_TRUE(loaded && !loaded->emptyFile) << loaded.error();
    // Nothing is clamped or corrected on the way in; the limits must be applied when the values
    // are used.
    EXPECT_TRUE(*TakeSnapshot(engine->model).stored == *image);

    int playedSteps = 0;
    for (int t = 0; t < 10'000; ++t) {
        if (t % 97 == 0) {
            // Notes keep starting and stopping on changing keys. The velocity runs from 1 to 127
            // and never reaches 0, since a note-on with velocity 0 counts as a note-off.
            Feed(0x90, (t * 7) % kKeyCount, 1 + t % 127);
            Feed(0x80, (t * 13) % kKeyCount, 0);
        }
        Tick();
        // Output is checked and dropped every 100 ticks, with taken set back to 0 for the emptied
        // list. 10,000 is a multiple of 100, so the last batch is checked too.
        if (t % 100 == 99) {
            for (const MidiBytes& m : TakeSent()) {
                ASSERT_GE(m.status, 0x80);
                ASSERT_LT(m.data1, 0x80);
                ASSERT_LT(m.data2, 0x80);
                playedSteps += m == MidiBytes{0xB0, 98, 107} ? 1 : 0;  // a step's preamble
            }
            backend->ClearWritten(kOut);
            taken = 0;
        }
    }
    EXPECT_EQ(backend->DroppedWrites(kOut), 0u);
    EXPECT_EQ(playedSteps > 0, c.plays) << playedSteps << " steps played";
}

// WideRange starts at -3 and soon reaches step 0, and StartAboveEnd starts at the existing step
// 40, so both play. OutsideTheSteps begins just past the last step, 63. Counting up from INT_MIN
// cannot reach 0 within 10,000 ticks, and INT_MAX is no step at all, so the last two stay silent.
INSTANTIATE_TEST_SUITE_P(Ranges, HostileFileTest,
                         ::testing::Values(HostileCase{"WideRange", 7, -3, 200, true},
                                           HostileCase{"StartAboveEnd", -1, 40, 10, true},
                                           HostileCase{"OutsideTheSteps", 2, 64, 100, false},
                                           HostileCase{"WholeIntRange", 0, INT_MIN, INT_MAX, false},
                                           HostileCase{"Inverted", 1, INT_MAX, INT_MIN, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace keytrig::test
