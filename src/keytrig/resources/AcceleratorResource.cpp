#include "keytrig/resources/AcceleratorResource.h"

#include <array>

#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::resources {

namespace {
constexpr std::array kAccelerators{
    Accelerator{'N', true, kFileNewCommand},         // Ctrl+N
    Accelerator{'O', true, kFileOpenCommand},        // Ctrl+O
    Accelerator{'S', true, kFileSaveAsCommand},      // Ctrl+S
    Accelerator{'Z', true, kEditUndoCommand},        // Ctrl+Z
    Accelerator{'Z', true, kEditRedoCommand, true},  // Ctrl+Shift+Z
    Accelerator{'E', true, kPatternEditorCommand},   // Ctrl+E
    Accelerator{' ', true, kStartStopClockCommand},  // Ctrl+Space
};
}  // namespace

std::span<const Accelerator> MainFrameAccelerators() {
    return kAccelerators;
}

}  // namespace keytrig::resources
