/*
 * Copies what the status view shows out of the engine into a plain struct, so that layout and
 * drawing need not touch the live model. Device texts are chosen by falling through several
 * states, and the clock's values are taken from the runtime only if they belong to the mode now
 * chosen.
 */
#include "keytrig/ui/StatusSnapshot.h"

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/ui/StatusViewLayout.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;

namespace {
// Tries the selected device first, then a name the engine reports as gone, then one it reports as
// lost, and ends with the "none" wording.
std::string DeviceText(const Engine& engine, bool input) {
    if (const midi::DeviceInfo* device = engine.SelectedDevice(input)) {
        std::string name = ItemName(*device);
        // Comes before the plain name is returned, or a lost JACK port would look like a working
        // one.
        if (engine.DeviceLost() && device->backend == midi::PortBackend::Jack) {
            return name + std::string(kGoneDeviceSuffix);
        }
        // A device without a name falls through to the texts below instead of showing an empty
        // field.
        if (!name.empty()) {
            return name;  // at most kMaxDeviceNameLength characters already
        }
    }
    if (const std::string gone = engine.GoneDeviceName(input); !gone.empty()) {
        return gone + std::string(kGoneDeviceSuffix);
    }
    if (const std::string lost = engine.LostDeviceName(input); !lost.empty()) {
        return lost + std::string(kLostDeviceSuffix);
    }
    return std::string(input ? kNoInDeviceText : kNoOutDeviceText);
}
}  // namespace

StatusSnapshot TakeStatusSnapshot(const Engine& engine) {
    const Model& model = engine.model;
    const MidiSetup& midiSetup = model.midiSetup;
    const PatternSettings& patternSettings = model.patternSettings;
    StatusSnapshot snapshot;
    snapshot.inDeviceText = DeviceText(engine, true);
    snapshot.outDeviceText = DeviceText(engine, false);
    // Asked of the engine and not derived from the text, so a selected device without a name still
    // counts as chosen.
    snapshot.inDeviceChosen = engine.SelectedDevice(true) != nullptr;
    snapshot.outDeviceChosen = engine.SelectedDevice(false) != nullptr;
    snapshot.midiInChannel = midiSetup.midiInChannel;
    snapshot.midiOutChannel = midiSetup.midiOutChannel;
    snapshot.patternMode = patternSettings.patternMode;
    snapshot.startStep = patternSettings.startStep;
    snapshot.endStep = patternSettings.endStep;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = model.keySettings[k];
        snapshot.keys[k] = {key.active, key.part, key.bpm};
    }
    const ClockSettings& clock = model.clockSettings;
    snapshot.clockMode = clock.mode;
    const ClockRuntime& runtime = engine.clockRuntime;
    const bool internal = snapshot.clockMode == ClockModeValue(ClockMode::Internal);
    // The runtime's values describe the mode of its last pass. After a switch they would show the
    // old clock's state, so tempo and pulse then keep their defaults, 0 and -1.
    if (runtime.shownMode == snapshot.clockMode) {
        snapshot.clockState = runtime.shownState;
        snapshot.clockTempoMilli = runtime.shownTempoMilli;
        snapshot.clockPulse = runtime.shownPulse;
    } else {
        // Chosen, but no pass has run on it yet (the engine is held or has no devices).
        snapshot.clockState =
            static_cast<int32_t>(internal ? ClockState::Stopped : ClockState::Waiting);
    }
    // The internal tempo comes from the settings whichever branch ran, so it shows before a pass
    // has run: 1200 tenths become 120000 thousandths.
    if (internal) {
        snapshot.clockTempoMilli = clock.tempoTenths * 100;
    }
    return snapshot;
}

}  // namespace keytrig::ui
