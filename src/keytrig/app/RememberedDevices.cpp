#include "keytrig/app/RememberedDevices.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <optional>
#include <string_view>

#include "keytrig/app/SettingsFileValues.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::app {

namespace {
constexpr const char* kSection = "Devices";
constexpr const char* kInputKey = "MidiIn";
constexpr const char* kOutputKey = "MidiOut";
constexpr const char* kInChannelKey = "MidiInChannel";
constexpr const char* kOutChannelKey = "MidiOutChannel";

// The [Devices] values as the file holds them: a name as its bytes, never through Qt's
// reading of a value, which decodes "@Variant(...)" into whatever it describes.
SettingsFileValues ReadFileValues(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return SettingsFileValues({});
    }
    const QByteArray bytes = file.read(SettingsFileValues::kMaxBytes);
    return SettingsFileValues(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string Key(const char* name) {
    return std::string(kSection) + "/" + name;
}

int ReadChannel(const SettingsFileValues& values, const char* name) {
    const std::optional<int> channel = values.Integer(Key(name));
    return channel && model::IsChannel(*channel) ? *channel : 0;
}

std::string ReadName(const SettingsFileValues& values, QSettings& store, const char* name) {
    const std::string bytes = values.Bytes(Key(name)).value_or(std::string());
    if (!QByteArrayView(bytes).isValidUtf8()) {
        // Qt would read these bytes with U+FFFD in their place, and write that back at the
        // next save: stored as bytes, which every later save keeps.
        store.setValue(QLatin1String(name), QByteArray::fromStdString(bytes));
    }
    return bytes;
}

void WriteName(QSettings& store, const char* key, const std::string& name) {
    const QByteArray bytes = QByteArray::fromStdString(name);
    if (QByteArrayView(bytes).isValidUtf8()) {
        store.setValue(QLatin1String(key), QString::fromUtf8(bytes));
    } else {
        store.setValue(QLatin1String(key), bytes);
    }
}
}  // namespace

RememberedDevices ReadRememberedDevices(const QString& organization, const QString& application) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    const SettingsFileValues values = ReadFileValues(store.fileName());
    store.beginGroup(QLatin1String(kSection));
    RememberedDevices devices;
    devices.input = ReadName(values, store, kInputKey);
    devices.output = ReadName(values, store, kOutputKey);
    devices.inChannel = ReadChannel(values, kInChannelKey);
    devices.outChannel = ReadChannel(values, kOutChannelKey);
    return devices;
}

void WriteRememberedDevices(const QString& organization, const QString& application,
                            const RememberedDevices& devices) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    store.beginGroup(QLatin1String(kSection));
    WriteName(store, kInputKey, devices.input);
    WriteName(store, kOutputKey, devices.output);
    store.setValue(QLatin1String(kInChannelKey), devices.inChannel);
    store.setValue(QLatin1String(kOutChannelKey), devices.outChannel);
    store.endGroup();
    store.sync();
    if (store.status() != QSettings::NoError) {
        // Like the recent-file list, a convenience: the program goes on without it.
        std::fprintf(stderr, "Keytrig: cannot write the chosen devices to %s\n",
                     qPrintable(store.fileName()));
    }
}

}  // namespace keytrig::app
