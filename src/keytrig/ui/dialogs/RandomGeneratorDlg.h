#pragma once

#include "keytrig/model/Model.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>

#include "keytrig/ui/dialogs/TemplateDialog.h"

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// rand() % modulus drawn until it lies between the two limits, both inclusive, in either
// order. Limits outside 0..modulus-1 are taken as the nearest value inside.
int32_t drawInRange(int32_t modulus, int32_t limit1, int32_t limit2);

// Replaces every key setting with random parts, tempi and steps, drawn among the allowed
// parts and effect types and between each row's two limits, in one edit between two
// passes of the engine, which stops every key.
class CRandomGeneratorDlg : public CTemplateDialog {
  public:
    using SeedClock = std::function<std::time_t()>;

    // Edits the key settings of the engine's model.
    explicit CRandomGeneratorDlg(engine::Engine& engine);

    model::KeySetting (&keySettings)[model::kKeyCount];

    // The calendar time whose whole seconds seed the draws; std::time by default.
    void SetSeedClock(SeedClock clock) { seedClock_ = std::move(clock); }

    void OnAllowedClicked();

    int32_t allowedParts[model::kPartCount];
    int32_t allowedEffects[resources::kEffectTypeCount];
    int32_t firstStepAlwaysOn = 1;
    int32_t allStepsOn = 0;
    int32_t limit1[resources::kLimitRowCount];  // list index of each row's "Limit 1"
    int32_t limit2[resources::kLimitRowCount];

  protected:
    void DoDataExchange(const CDataExchange& dx) override;
    void OnOK() override;

  private:
    void KeepOnePartAndEffect();
    void Generate();

    engine::Engine& engine_;
    SeedClock seedClock_;
};

}  // namespace keytrig::ui
