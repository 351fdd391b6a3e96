#pragma once

namespace keytrig::midi {

// Routes alsa-lib's error messages, which PortMidi's ALSA code would otherwise print raw on
// standard error, through the program: the missing sequencer (no /dev/snd/seq), which the
// program says in its own words where it matters, is left unsaid; any other message is
// printed once as "keytrig: ALSA: ...". Installs alsa-lib's one process-wide handler.
void RouteAlsaMessages();

}  // namespace keytrig::midi
