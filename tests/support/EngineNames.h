#pragma once

#include <atomic>
#include <cstdint>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

// An engine's model and flags under the names the tests use: a fixture that derives from
// it reads `keySettings[60]` as the engine it tests holds it.
struct EngineNames {
    explicit EngineNames(engine::Engine& engine)
        : keySettings(engine.model.keySettings),
          partTable(engine.model.partTable),
          patternSettings(engine.model.patternSettings),
          midiSetup(engine.model.midiSetup),
          engineActive(engine.engineActive),
          engineLock(engine.engineLock) {}

    model::KeySetting (&keySettings)[model::kKeyCount];
    model::PartTableRow (&partTable)[model::kPartCount];
    model::PatternSettings& patternSettings;
    model::MidiSetup& midiSetup;
    std::atomic<int32_t>& engineActive;
    model::EngineLock& engineLock;
};

}  // namespace keytrig::test
