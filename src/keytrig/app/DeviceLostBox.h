#pragma once

class QString;

namespace keytrig::app {

// Tells the user in a message box that an open device went away (the JACK server shut
// down), on the user-interface thread; the box is not modal, so the program goes on.
void ShowDeviceLost(const QString& text);

}  // namespace keytrig::app
