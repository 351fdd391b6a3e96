#pragma once

namespace keytrig::app {

class CMainFrame;

// One handler per command id range; the handler gets the id itself.
using CommandHandler = void (*)(CMainFrame& frame, int id);

// The handler of a command, or nullptr for a command that has none (its items stay
// disabled and its accelerators do nothing).
CommandHandler FindCommandHandler(int id);

}  // namespace keytrig::app
