#pragma once

#include <QString>

namespace keytrig::app {

// The devices and channels last chosen in the menus, kept in the per-user settings store
// of the recent-file list under "Devices". Devices are remembered by their displayed
// name: PortMidi's numbers change between runs.
struct RememberedDevices {
    QString input;  // empty: none remembered
    QString output;
    int inChannel = 0;  // 1..16; 0: none remembered
    int outChannel = 0;
};

// Values the store holds that are no channel read as none remembered.
RememberedDevices ReadRememberedDevices(const QString& organization, const QString& application);
void WriteRememberedDevices(const QString& organization, const QString& application,
                            const RememberedDevices& devices);

}  // namespace keytrig::app
