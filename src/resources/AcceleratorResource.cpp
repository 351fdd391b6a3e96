/*
 * Pairs key characters with command ids and hands out the constant table as a span, which stays
 * valid for the whole run because the array has static storage.
 */
#include "keytrig/resources/AcceleratorResource.h"

#include <array>

#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::resources {

namespace {
constexpr std::array kAccelerators{
    Accelerator{'N', true, kFileNewCommand},
    Accelerator{'O', true, kFileOpenCommand},
    Accelerator{'S', true, kFileSaveAsCommand},
    Accelerator{' ', true, kStartStopClockCommand},
};
}  // namespace

std::span<const Accelerator> MainFrameAccelerators() {
    return kAccelerators;
}

}  // namespace keytrig::resources
