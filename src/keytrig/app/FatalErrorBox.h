#pragma once

namespace keytrig::app {

// Shows the text of a fatal PortMidi error in a message box before the process ends, when
// the failure happens on the thread that calls this (the user-interface thread) and a box
// can be seen there (BoxesCanBeSeen). Failures on other threads show nothing here: they
// never wait for the user interface.
void InstallFatalErrorBox();
void RemoveFatalErrorBox();

}  // namespace keytrig::app
