/*
 * Gathers the model values that the status view shows into one plain struct that owns its strings,
 * so drawing need not go back to the model for them. The device numbers pass through DeviceText,
 * which makes a name or a fallback wording of them; the other values are copied unchanged, with
 * steps still counted from 0.
 */
#include "keytrig/ui/StatusSnapshot.h"

#include "keytrig/engine/devices/DeviceRescan.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/ui/StatusViewLayout.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;

namespace {
std::string DeviceText(bool input, int32_t device) {
    // A number of 0 or more can still yield an empty name. It then falls through like a negative
    // one: first to the lost device's name with its suffix, then to the "none" wording.
    if (device >= 0) {
        std::string name = SelectedDeviceName(input);
        if (!name.empty()) {
            return name;  // at most kMaxDeviceNameLength characters already
        }
    }
    if (const std::string lost = LostDeviceName(input); !lost.empty()) {
        return lost + std::string(kLostDeviceSuffix);
    }
    return std::string(input ? kNoInDeviceText : kNoOutDeviceText);
}
}  // namespace

StatusSnapshot TakeStatusSnapshot() {
    StatusSnapshot snapshot;
    snapshot.inDeviceText = DeviceText(true, midiSetup.midiInDevice);
    snapshot.outDeviceText = DeviceText(false, midiSetup.midiOutDevice);
    snapshot.midiInChannel = midiSetup.midiInChannel;
    snapshot.midiOutChannel = midiSetup.midiOutChannel;
    snapshot.patternMode = patternSettings.patternMode;
    snapshot.startStep = patternSettings.startStep;
    snapshot.endStep = patternSettings.endStep;
    for (int k = 0; k < kKeyCount; ++k) {
        snapshot.keys[k] = {keySettings[k].active, keySettings[k].part, keySettings[k].bpm};
    }
    return snapshot;
}

}  // namespace keytrig::ui
