#include "keytrig/app/RememberedDevices.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <optional>

#include "keytrig/model/MidiSetup.h"

namespace keytrig::app {

namespace {
constexpr const char* kSection = "Devices";
constexpr const char* kInputKey = "MidiIn";
constexpr const char* kOutputKey = "MidiOut";
constexpr const char* kInChannelKey = "MidiInChannel";
constexpr const char* kOutChannelKey = "MidiOutChannel";

int ReadChannel(const QSettings& store, const char* key) {
    bool ok = false;
    const int channel = store.value(QLatin1String(key)).toInt(&ok);
    return ok && model::IsChannel(channel) ? channel : 0;
}

// The value of `key` in the file's [Devices] section as the file holds it, for a plain
// value (no quotes, escapes, list or @-type, which Qt reads as written).
std::optional<QByteArray> PlainFileValue(const QString& fileName, QByteArrayView key) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inSection = false;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inSection = line == QByteArray("[") + kSection + ']';
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0 || line.left(equals).trimmed() != key) {
            continue;
        }
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (value.startsWith('"') || value.startsWith('@') || value.contains('\\') ||
            value.contains(',')) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

std::string ReadName(QSettings& store, const char* key) {
    const QVariant value = store.value(QLatin1String(key));
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray().toStdString();
    }
    const QString text = value.toString();
    if (!text.contains(QChar::ReplacementCharacter)) {
        return text.toStdString();
    }
    const std::optional<QByteArray> bytes = PlainFileValue(store.fileName(), key);
    if (!bytes.has_value() || QByteArrayView(*bytes).isValidUtf8()) {
        return text.toStdString();  // U+FFFD itself
    }
    store.setValue(QLatin1String(key), *bytes);  // as bytes, which the next save keeps
    return bytes->toStdString();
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
    store.beginGroup(QLatin1String(kSection));
    RememberedDevices devices;
    devices.input = ReadName(store, kInputKey);
    devices.output = ReadName(store, kOutputKey);
    devices.inChannel = ReadChannel(store, kInChannelKey);
    devices.outChannel = ReadChannel(store, kOutChannelKey);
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
