#pragma once

#include <QString>
#include <string>

namespace keytrig::app {

// The devices and channels last chosen in the menus, kept in the per-user settings store
// of the recent-file list under "Devices". Devices are remembered by their displayed
// name: PortMidi's numbers change between runs. A name is kept as the bytes stored, UTF-8
// or not.
struct RememberedDevices {
    std::string input;  // empty: none remembered
    std::string output;
    int inChannel = 0;  // 1..16; 0: none remembered
    int outChannel = 0;
};

// Values the store holds that are no channel read as none remembered. The names and
// channels are read from the file's bytes (SettingsFileValues), never as a variant: a value
// of another type than a string is none remembered. A name of bytes that are not UTF-8
// (written there by hand or by another program), which Qt would read with U+FFFD in their
// place, is stored again in a form that every later save of the store keeps.
RememberedDevices ReadRememberedDevices(const QString& organization, const QString& application);
void WriteRememberedDevices(const QString& organization, const QString& application,
                            const RememberedDevices& devices);

}  // namespace keytrig::app
