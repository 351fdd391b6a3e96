#pragma once

namespace keytrig::app {

// Tells the user in a message box, on the user-interface thread, when an open device went
// away (the JACK server shut down). The report may come from any thread; the box does not
// block it.
// On the reporting thread: the text is copied into a call posted to the application.
void PostDeviceLost(const char* text) noexcept;

}  // namespace keytrig::app
