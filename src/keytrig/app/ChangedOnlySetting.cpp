/*
 * Keeps one on/off choice the same in the settings store, the engine and the check mark of the
 * menu item. At start-up the value goes from the store to the other two; a menu command toggles it
 * and writes it back. Each read or write opens its own QSettings, so the object holds just the two
 * names that locate the store.
 */
#include "keytrig/app/ChangedOnlySetting.h"

#include <QSettings>
#include <cstdio>

#include "keytrig/app/MenuCheckMarks.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::app {

using namespace engine;
using namespace resources;

namespace {
constexpr const char* kKey = "Settings/SendChangedValuesOnly";
}  // namespace

ChangedOnlySetting::ChangedOnlySetting(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

bool ChangedOnlySetting::Read() const {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_,
                          application_);
    return store.value(QString::fromLatin1(kKey), false).toBool();
}

void ChangedOnlySetting::Write(bool on) const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    store.setValue(QString::fromLatin1(kKey), on);
    // setValue alone may leave the value in memory; sync writes it out now, so that status can
    // report a failure.
    store.sync();
    if (store.status() != QSettings::NoError) {
        // The menu item still acts for this run; only the next start will not know it.
        std::fprintf(stderr, "Keytrig: cannot write the settings to %s\n",
                     qPrintable(store.fileName()));
    }
}

void ApplyChangedOnlySetting(Engine& engine, MenuCheckMarks& marks,
                             const ChangedOnlySetting& setting) {
    const bool on = setting.Read();
    engine.SetSendChangedOnly(on);
    marks.SetChecked(kSendChangedOnlyCommand, on);
}

void OnSendChangedOnly(Engine& engine, MenuCheckMarks& marks, const ChangedOnlySetting& setting) {
    // Taken from the engine, not the store, so the item still toggles when the store cannot be
    // written.
    const bool on = !engine.SendChangedOnly();
    engine.SetSendChangedOnly(on);
    marks.SetChecked(kSendChangedOnlyCommand, on);
    setting.Write(on);
}

}  // namespace keytrig::app
