/*
 * Loads and saves the chosen MIDI devices and channels in the user's settings store. Reading and
 * writing each open the store themselves, under the same names and keys, so one finds what the
 * other wrote. Device names are returned as stored, and channels are checked on the way in.
 */
#include "keytrig/app/RememberedDevices.h"

#include <QSettings>
#include <cstdio>

#include "keytrig/model/MidiSetup.h"

namespace keytrig::app {

namespace {
// These names are the stored format: after a change to one, values saved earlier are no longer
// found.
constexpr const char* kSection = "Devices";
constexpr const char* kInputKey = "MidiIn";
constexpr const char* kOutputKey = "MidiOut";
constexpr const char* kInChannelKey = "MidiInChannel";
constexpr const char* kOutChannelKey = "MidiOutChannel";

int ReadChannel(const QSettings& store, const char* key) {
    bool ok = false;
    const int channel = store.value(QLatin1String(key)).toInt(&ok);
    // A missing key, text that is not a number and a channel out of range all give 0.
    return ok && model::IsChannel(channel) ? channel : 0;
}
}  // namespace

RememberedDevices ReadRememberedDevices(const QString& organization, const QString& application) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    store.beginGroup(QLatin1String(kSection));
    // The values are matched to the members by position, so their order here must follow the
    // struct.
    return {store.value(QLatin1String(kInputKey)).toString(),
            store.value(QLatin1String(kOutputKey)).toString(), ReadChannel(store, kInChannelKey),
            ReadChannel(store, kOutChannelKey)};
}

void WriteRememberedDevices(const QString& organization, const QString& application,
                            const RememberedDevices& devices) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    store.beginGroup(QLatin1String(kSection));
    store.setValue(QLatin1String(kInputKey), devices.input);
    store.setValue(QLatin1String(kOutputKey), devices.output);
    store.setValue(QLatin1String(kInChannelKey), devices.inChannel);
    store.setValue(QLatin1String(kOutChannelKey), devices.outChannel);
    store.endGroup();
    // Forces the write now; without it the status below could be read before a failure had shown
    // up.
    store.sync();
    if (store.status() != QSettings::NoError) {
        // Like the recent-file list, a convenience: the program goes on without it.
        std::fprintf(stderr, "Keytrig: cannot write the chosen devices to %s\n",
                     qPrintable(store.fileName()));
    }
}

}  // namespace keytrig::app
