#pragma once

namespace keytrig::io {

// The temporary files that an interrupted run must not leave behind. The atomic writer
// registers each one from its creation until it is renamed or removed; a stop signal
// handler, once installed, removes whatever is registered before the process ends.

// Returns the slot, or -1 when the path is too long or every slot is taken (the file is
// then not removed on a signal). Call with the stop signals blocked
// (platform::StopSignalBlock), as the file's creation, rename and removal are, so that no
// file is ever there without the registry knowing.
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

// From now on SIGINT, SIGTERM and SIGHUP remove every registered file and then end the
// process as the signal does (status 130, 143 or 129 in a shell). Signals the thread
// blocks, as play blocks SIGINT and SIGTERM for its signalfd, are left to it.
void RemoveTemporaryFilesOnStopSignals();

}  // namespace keytrig::io
