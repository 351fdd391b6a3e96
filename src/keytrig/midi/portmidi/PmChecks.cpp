/*
 * Ends the process through FailAndExit when a PortMidi result is negative; zero and positive
 * results, such as counts, pass.
 */
#include "keytrig/midi/portmidi/PmChecks.h"

#include <portmidi.h>

#include "keytrig/midi/port/MidiSystem.h"

namespace keytrig::midi {

// Breaks the build if the header's copied codes ever differ from PortMidi's own.
static_assert(kPmHostError == pmHostError && kPmInvalidDeviceId == pmInvalidDeviceId &&
              kPmInsufficientMemory == pmInsufficientMemory &&
              kPmBufferOverflow == pmBufferOverflow && kPmBadPtr == pmBadPtr &&
              kPmInternalError == pmInternalError);

const char* PortMidiErrorText(int error) {
    return Pm_GetErrorText(static_cast<PmError>(error));
}

void CheckPm(int result) {
    if (result < 0) {
        FailAndExit({"PortMidi call failed...\n", PortMidiErrorText(result), "\n"}, true, -1);
    }
}

void CheckPmStream(int result, const char* hostText) {
    // The host error is negative too, so CheckPm would end with its general text before the host's
    // could be shown.
    if (result != pmHostError) {
        CheckPm(result);
        return;
    }
    char text[256] = {};
    if (hostText == nullptr) {
        Pm_GetHostErrorText(text, sizeof text);
        hostText = text;
    }
    FailAndExit({hostText, "\n"}, true, -1);
}

}  // namespace keytrig::midi
