#include "keytrig/model/NewDocument.h"

#include "keytrig/model/KeySettings.h"
#include "keytrig/model/ModelEdit.h"

namespace keytrig::model {

void ApplyNewDocumentDefaults(const std::function<void()>& syncMenuChecks) {
    // The send flags too are read by the sequencer, so they change inside the hold.
    EditWithEngineCleared(
        [] {
            for (auto& flag : patternSettings.sendFlags) {
                flag = 1;
            }
            SetDefaultSettings();
        },
        syncMenuChecks);
}

}  // namespace keytrig::model
