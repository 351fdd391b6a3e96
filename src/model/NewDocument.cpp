#include "NewDocument.h"

#include <mutex>

#include "EngineState.h"
#include "KeySettings.h"

void ApplyNewDocumentDefaults(const std::function<void()>& syncMenuChecks) {
    for (auto& flag : patternSettings.sendFlags) {
        flag = 1;
    }
    EngineFlagHold hold;
    {
        std::lock_guard<std::mutex> lock(engineLock);
        SetDefaultSettings();
    }
    if (syncMenuChecks) {
        syncMenuChecks();
    }
}
