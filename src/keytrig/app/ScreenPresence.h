#pragma once

#include <optional>

namespace keytrig::app {

// Before the application object exists. With no window system to reach (neither DISPLAY
// nor WAYLAND_DISPLAY set) and none chosen (QT_QPA_PLATFORM, -platform), Qt would abort
// before the program says a word; Qt's offscreen platform is chosen instead, so that the
// start-up can still say what is wrong, and then that there is no display. True when it
// was chosen.
bool ChooseOffscreenWithoutDisplay(bool platformChosen);

// Whether a message box can be seen, and so answered: not on Qt's offscreen and minimal
// platforms, which draw into memory, nor before the application object exists.
bool BoxesCanBeSeen();
// For tests: what BoxesCanBeSeen answers; nullopt: the platform decides.
void OverrideBoxesCanBeSeen(std::optional<bool> seen);

}  // namespace keytrig::app
