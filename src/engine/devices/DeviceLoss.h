#pragma once

#include <optional>
#include <string>

namespace keytrig::engine {

// A device that went away while open (the JACK server shutting down). Unlike a failed
// PortMidi call it does not end the program: the engine stops sending until the devices
// are opened again, and the user is told.

// Any thread, also a library's notification thread: records the first text until
// cleared and calls the observer. Never allocates, locks or waits.
void ReportDeviceLost(const char* text) noexcept;
bool DeviceLost() noexcept;
std::string DeviceLostText();
// When the lost device's server or driver is back (a rescan found it).
void ClearDeviceLost() noexcept;

// Called with the text on the reporting thread; it must return at once (the window
// program posts a message box to its own thread). nullptr for none.
using DeviceLostObserver = void (*)(const char* text);
void SetDeviceLostObserver(DeviceLostObserver observer);

// For a run on borrowed state (EngineStateSnapshot), whose virtual devices a live loss
// must not silence: TakeDeviceLoss gives the text (none without a loss) and clears it;
// PutBackDeviceLoss records it again without calling the observer, unless a report made
// meanwhile holds the record (that one stands).
std::optional<std::string> TakeDeviceLoss();
void PutBackDeviceLoss(const std::optional<std::string>& text) noexcept;

}  // namespace keytrig::engine
