/*
 * Words the messages for a system where PortMidi lists no devices, adding how to load the ALSA
 * sequencer only when its path does not exist.
 */
#include "keytrig/engine/devices/NoDevicesMessage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace keytrig::engine {

namespace {

std::string WithSequencerHint(std::string message, const char* sequencerPath) {
    if (!AlsaSequencerPresent(sequencerPath)) {
        message += std::string(": the ALSA sequencer is not there (no ") + sequencerPath +
                   "); load its kernel module with \"modprobe snd-seq\" or give this system "
                   "its sound devices";
    }
    return message;
}

}  // namespace

bool AlsaSequencerPresent(const char* sequencerPath) {
    std::error_code unreadable;
    // This overload reports an error through its argument instead of throwing; a path whose status
    // cannot be read then counts as absent.
    return std::filesystem::exists(sequencerPath, unreadable);
}

std::string NoDevicesMessage(const char* sequencerPath) {
    return WithSequencerHint("PortMidi reports no MIDI devices", sequencerPath);
}

std::string NoSequencerNotice(const char* sequencerPath) {
    return std::string("No ALSA sequencer (") + sequencerPath + "): \"modprobe snd-seq\" loads it";
}

std::string DeviceListNote(const std::vector<midi::DeviceInfo>& devices,
                           const char* sequencerPath) {
    // One device that is not a JACK port is enough for no note. An empty list gets past this test
    // as well, which is why it is told apart next.
    if (std::any_of(devices.begin(), devices.end(), [](const midi::DeviceInfo& d) {
            return d.backend != midi::PortBackend::Jack;
        })) {
        return "";
    }
    if (devices.empty()) {
        return NoDevicesMessage(sequencerPath);
    }
    return WithSequencerHint("no ALSA MIDI devices, only JACK ports", sequencerPath);
}

}  // namespace keytrig::engine
