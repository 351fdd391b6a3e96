/*
 * Fills all keys with random settings within the limits and choices made in the dialog. Every
 * exchange with the controls ends by making sure that a part and an effect type are allowed, which
 * the drawing loops need in order to end. OK reads the controls and runs Generate with the engine
 * cleared, which wipes the keys, seeds rand() and draws key by key.
 */
#include "keytrig/ui/dialogs/RandomGeneratorDlg.h"

#include <QAbstractButton>
#include <algorithm>
#include <cstdlib>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

namespace {
constexpr int kAssignedPart = 1;    // "Part 1" when no part is allowed
constexpr int kAssignedEffect = 0;  // "Reverb" when no effect type is allowed

// Counts only a flag of exactly 1, the same test that DrawAllowed uses, so a true result means its
// loop can end.
template <std::size_t N>
bool AnySet(const int32_t (&flags)[N]) {
    return std::any_of(std::begin(flags), std::end(flags), [](int32_t flag) { return flag == 1; });
}

// rand() % modulus until the flag of the value drawn is 1; some flag must be 1.
template <std::size_t N>
int32_t DrawAllowed(const int32_t (&allowed)[N]) {
    int32_t x;
    do {
        x = std::rand() % static_cast<int32_t>(N);
    } while (allowed[x] != 1);
    return x;
}

// Stops the key's pattern before its settings are zeroed. The tempo and step length of 0 are only
// passing values that Generate replaces.
void ClearKey(KeySetting& key) {
    StopPattern(key, 0);
    key.part = 0;
    key.bpm = 0;
    key.msPerStep = 0;
    for (auto& values : key.steps) {
        std::fill(std::begin(values), std::end(values), 0);
    }
}
}  // namespace

// The limits may come in either order and are clamped to 0..modulus - 1, so at least one value is
// in range and the loop ends. With modulus 128, limits 100 and 20 give 20 to 100, and an
// unselected -1 counts as 0. Draws outside the range are thrown away, so a narrow range uses up
// more of the rand() sequence. The modulus must be at least 1.
int32_t drawInRange(int32_t modulus, int32_t limit1, int32_t limit2) {
    const int32_t low = std::clamp(std::min(limit1, limit2), 0, modulus - 1);
    const int32_t high = std::clamp(std::max(limit1, limit2), 0, modulus - 1);
    int32_t x;
    do {
        x = std::rand() % modulus;
    } while (x < low || x > high);
    return x;
}

CRandomGeneratorDlg::CRandomGeneratorDlg(engine::Engine& engine)
    : CTemplateDialog(RandomGeneratorTemplate()),
      keySettings(engine.model.keySettings),
      engine_(engine),
      seedClock_([] { return std::time(nullptr); }) {
    std::fill(std::begin(allowedParts), std::end(allowedParts), 1);
    std::fill(std::begin(allowedEffects), std::end(allowedEffects), 1);
    for (int r = 0; r < kLimitRowCount; ++r) {
        limit1[r] = kLimitRows[r].defaultLimit1;
        limit2[r] = kLimitRows[r].defaultLimit2;
    }
    const auto clicked = [this] { OnAllowedClicked(); };
    for (int id : kPartCheckIds) {
        connect(Button(id), &QAbstractButton::clicked, this, clicked);
    }
    for (int e = 0; e < kEffectTypeCount; ++e) {
        connect(Button(kFirstEffectCheckId + e), &QAbstractButton::clicked, this, clicked);
    }
}

// The check at the end runs in both directions, so the fields are valid after showing as well as
// after saving.
void CRandomGeneratorDlg::DoDataExchange(const CDataExchange& dx) {
    for (int p = 0; p < kPartCount; ++p) {
        dx.Check(kPartCheckIds[p], allowedParts[p]);
    }
    for (int e = 0; e < kEffectTypeCount; ++e) {
        dx.Check(kFirstEffectCheckId + e, allowedEffects[e]);
    }
    dx.Check(kFirstStepAlwaysOnId, firstStepAlwaysOn);
    dx.Check(kAllStepsOnId, allStepsOn);
    for (int r = 0; r < kLimitRowCount; ++r) {
        dx.ListIndex(kFirstLimit1ListId + r, limit1[r]);
        dx.ListIndex(kFirstLimit2ListId + r, limit2[r]);
    }
    KeepOnePartAndEffect();
}

// Sets the field and the box together, so that they agree without another exchange. setChecked
// does not emit `clicked`, so OnAllowedClicked is not called again from here.
void CRandomGeneratorDlg::KeepOnePartAndEffect() {
    if (!AnySet(allowedParts)) {
        allowedParts[kAssignedPart] = 1;
        Button(kPartCheckIds[kAssignedPart])->setChecked(true);
    }
    if (!AnySet(allowedEffects)) {
        allowedEffects[kAssignedEffect] = 1;
        Button(kFirstEffectCheckId + kAssignedEffect)->setChecked(true);
    }
}

// Saving at once makes the rule visible: unticking the last allowed part ticks the assigned one
// straight away.
void CRandomGeneratorDlg::OnAllowedClicked() {
    UpdateData(true);
}

// The controls are read before the engine is cleared, and the dialog closes only after the new
// settings are in place.
void CRandomGeneratorDlg::OnOK() {
    UpdateData(true);
    engine_.EditWithEngineCleared([this] { Generate(); });
    accept();
}

void CRandomGeneratorDlg::Generate() {
    for (auto& key : keySettings) {
        ClearKey(key);
    }
    // Seeded once per run, so with one C library the same seed and the same settings give the same
    // result. Changing the order of the draws below changes what a seed produces.
    std::srand(static_cast<unsigned>(seedClock_()));
    for (auto& key : keySettings) {
        key.part = DrawAllowed(allowedParts);
        const LimitRow& tempo = kLimitRows[kLimitBpmRow];
        key.bpm = drawInRange(tempo.modulus, limit1[kLimitBpmRow], limit2[kLimitBpmRow]) + kMinBpm;
        // `row` runs apart from `p`: the effect type is drawn from its check boxes and has no
        // limit row, so it leaves `row` where it is and the next parameter takes the next row.
        for (int p = 0, row = 1; p < kSoundParamCount; ++p) {
            if (p == ParamIndex(StepParam::EffectType)) {
                for (auto& value : key.steps[p]) {
                    value = DrawAllowed(allowedEffects);
                }
                continue;
            }
            const int32_t modulus = kLimitRows[row].modulus;
            for (auto& value : key.steps[p]) {
                value = drawInRange(modulus, limit1[row], limit2[row]);
            }
            ++row;
        }
        for (auto& on : key.steps[ParamIndex(StepParam::StepOn)]) {
            // Drawn for each step even if the options below overwrite it, so those options do not
            // shift the draws of the keys that follow.
            on = std::rand() % 2;
        }
        if (firstStepAlwaysOn == 1) {
            key.steps[ParamIndex(StepParam::StepOn)][0] = 1;
        }
        if (allStepsOn == 1) {
            std::fill(std::begin(key.steps[ParamIndex(StepParam::StepOn)]),
                      std::end(key.steps[ParamIndex(StepParam::StepOn)]), 1);
        }
    }
    // The step length is derived from the drawn tempo and uses no random numbers; without it the
    // keys would keep the 0 from ClearKey.
    for (auto& key : keySettings) {
        key.msPerStep = MsPerStepFromBpm(key.bpm);
    }
}

}  // namespace keytrig::ui
