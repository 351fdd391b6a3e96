#pragma once

#include <string>

namespace keytrig::engine {

struct RescanOutcome {
    bool refused = false;  // a device change was running, or a dialog holds the engine
    // The chosen device's name where no device of that name and direction is left.
    std::string lostInput;
    std::string lostOutput;
};

// Reads the device list anew, as after plugging a device in or out: closes both streams
// with the timer stopped, terminates and initialises PortMidi, lists the devices in both
// menus by the start-up rules, and reopens the chosen devices by their displayed name and
// direction (of several with one name, the same occurrence). A side whose device is gone
// is left with none; a device lost to an earlier rescan is looked for again. The engine
// runs again once both streams are open, and playing keys go on from their counters.
RescanOutcome RescanDevices();

// The device the last rescan did not find for this direction, while that side still has
// no device; empty otherwise.
std::string LostDeviceName(bool input);

// Start-up: no device has been lost.
void ForgetLostDevices();

}  // namespace keytrig::engine
