#pragma once

namespace keytrig::test {

// What PipeWire's libjack (Debian 12: 0.3.65) does otherwise than jackd2's, in ways that
// lose something in the JACK backend as it is. A test that meets one of them on PipeWire
// skips with its text; once the backend copes, the test runs in full there too.

// The server going away is told to jack_on_shutdown callbacks only, never to
// jack_on_info_shutdown ones.
inline constexpr const char* kPipeWireShutdownUnheard =
    "known fault: PipeWire's libjack tells a server that went away only to jack_on_shutdown "
    "callbacks, and the JACK backend registers jack_on_info_shutdown alone, so the loss is "
    "never reported";

// A port carries at most 1,364 three-byte messages a period (a 32 KiB control buffer, 24
// bytes a message) but jack_midi_event_write accepts up to 4,093; a period with more loses
// all its messages, without an error.
inline constexpr const char* kPipeWireDropsFullPeriods =
    "known fault: PipeWire's libjack accepts up to 4,093 messages a period but carries at "
    "most 1,364 and drops the whole period beyond that; the JACK backend fills a period as "
    "far as jack_midi_event_write accepts, so the heaviest tick is lost";

}  // namespace keytrig::test
