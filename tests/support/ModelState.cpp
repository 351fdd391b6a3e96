/*
 * Shows whether a model changed, and where. TakeSnapshot copies the stored fields through
 * CapturePreset and the play state by hand; FirstDifference walks two such copies from the global
 * settings down to single steps and words the first mismatch. FillModelAtRandom supplies models
 * whose values are unlikely to match by accident.
 */
#include "ModelState.h"

#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;

ModelSnapshot TakeSnapshot(const Model& model) {
    ModelSnapshot snapshot{std::make_unique<PresetImage>(), {}};
    CapturePreset(model, *snapshot.stored);
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = model.keySettings[k];
        // FirstDifference reads these five by position, so their order must stay that of
        // kPlayFields.
        snapshot.play[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes,
                            key.currentStep};
    }
    return snapshot;
}

namespace {
std::string Differs(const std::string& field, int32_t actual, int32_t expected) {
    return field + ": " + std::to_string(actual) + ", expected " + std::to_string(expected);
}
}  // namespace

std::string FirstDifference(const ModelSnapshot& actual, const ModelSnapshot& expected) {
    const PresetImage& a = *actual.stored;
    const PresetImage& e = *expected.stored;
    const std::pair<const char*, std::pair<int32_t, int32_t>> globals[] = {
        {"patternMode", {a.patternMode, e.patternMode}},
        {"startStep", {a.startStep, e.startStep}},
        {"endStep", {a.endStep, e.endStep}},
    };
    for (const auto& [name, values] : globals) {
        if (values.first != values.second) {
            return Differs(name, values.first, values.second);
        }
    }
    // Flag p belongs to kStepParams[p], which is where its name in the message comes from.
    for (int p = 0; p < kSoundParamCount; ++p) {
        if (a.sendFlags[p] != e.sendFlags[p]) {
            return Differs("sendFlags " + std::string(kStepParams[p].name), a.sendFlags[p],
                           e.sendFlags[p]);
        }
    }
    for (int r = 0; r < kPartCount; ++r) {
        if (a.triggerNote[r] != e.triggerNote[r]) {
            return Differs("triggerNote of row " + std::to_string(r), a.triggerNote[r],
                           e.triggerNote[r]);
        }
    }
    static const char* const kPlayFields[] = {"active", "tickCount", "loopCount",
                                              "heldAudioInNotes", "currentStep"};
    for (int k = 0; k < kKeyCount; ++k) {
        const std::string key = "key " + std::to_string(k) + " ";
        const PresetKey& ak = a.keys[k];
        const PresetKey& ek = e.keys[k];
        const std::pair<const char*, std::pair<int32_t, int32_t>> fields[] = {
            {"part", {ak.part, ek.part}},
            {"bpm", {ak.bpm, ek.bpm}},
            {"msPerStep", {ak.msPerStep, ek.msPerStep}},
        };
        for (const auto& [name, values] : fields) {
            if (values.first != values.second) {
                return Differs(key + name, values.first, values.second);
            }
        }
        // 5 is the length of a key's play array as well as of kPlayFields; another play field
        // means changing both, this bound and TakeSnapshot.
        for (int i = 0; i < 5; ++i) {
            if (actual.play[k][i] != expected.play[k][i]) {
                return Differs(key + kPlayFields[i], actual.play[k][i], expected.play[k][i]);
            }
        }
        // A mismatch here reads like "key 3 NAME of step 5: 1, expected 0", with the parameter's
        // name from kStepParams and all indexes counted from 0.
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                if (ak.steps[p][s] != ek.steps[p][s]) {
                    return Differs(
                        key + std::string(kStepParams[p].name) + " of step " + std::to_string(s),
                        ak.steps[p][s], ek.steps[p][s]);
                }
            }
        }
    }
    // Empty means equal only in the fields compared above. A field added to PresetImage needs a
    // comparison here too, or two snapshots could be unequal under operator== while this names no
    // difference.
    return {};
}

// Written field by field, not through the decoder, which is what the tests check.
void FillModelAtRandom(Model& model, std::mt19937& random) {
    PatternSettings& patternSettings = model.patternSettings;
    // The generator's 32-bit values are reinterpreted as signed, so negative ones occur too:
    // 0xFFFFFFFF becomes -1. The order of the draws decides what a given seed produces, so moving
    // a line changes the model that seed gives.
    const auto any = [&random] { return static_cast<int32_t>(random()); };
    patternSettings.patternMode = any();
    patternSettings.startStep = any();
    patternSettings.endStep = any();
    for (auto& flag : patternSettings.sendFlags) {
        flag = any();
    }
    for (auto& row : model.partTable) {
        row.triggerNote = any();
    }
    for (KeySetting& key : model.keySettings) {
        key.part = any();
        key.bpm = any();
        key.msPerStep = any();
        for (auto& values : key.steps) {
            for (auto& value : values) {
                value = any();
            }
        }
        // Play state stays in small ranges, unlike the stored fields: active is 0 or 1, and
        // currentStep remains a valid step index. heldAudioInNotes keeps the value it had.
        key.active = static_cast<int32_t>(random() % 2);
        key.tickCount = static_cast<int32_t>(random() % 1000);
        key.loopCount = static_cast<int32_t>(random() % 10);
        key.currentStep = static_cast<int32_t>(random() % kStepCount);
    }
}

}  // namespace keytrig::test
