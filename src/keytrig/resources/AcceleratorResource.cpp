/*
 * Holds the fixed table that ties key combinations to command ids, and looks it up by command. The
 * span and the key texts refer to static data, so they stay valid for the whole run.
 */
#include "keytrig/resources/AcceleratorResource.h"

#include <array>

#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::resources {

namespace {
constexpr std::array kAccelerators{
    Accelerator{"Ctrl+N", kFileNewCommand},
    Accelerator{"Ctrl+O", kFileOpenCommand},
    Accelerator{"Ctrl+S", kFileSaveCommand},
    Accelerator{"Ctrl+Shift+S", kFileSaveAsCommand},
    Accelerator{"Ctrl+Z", kEditUndoCommand},
    Accelerator{"Ctrl+Shift+Z", kEditRedoCommand},
    Accelerator{"Ctrl+E", kPatternEditorCommand},
    Accelerator{"Ctrl+Space", kStartStopClockCommand},
    Accelerator{"F12", kPanicCommand},
};
}  // namespace

std::span<const Accelerator> MainFrameAccelerators() {
    return kAccelerators;
}

std::string_view AcceleratorKeys(int commandId) {
    // The first match wins, so a command listed twice would show only its first keys.
    for (const Accelerator& accelerator : kAccelerators) {
        if (accelerator.commandId == commandId) {
            return accelerator.keys;
        }
    }
    return {};
}

}  // namespace keytrig::resources
