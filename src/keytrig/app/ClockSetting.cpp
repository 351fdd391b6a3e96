/*
 * Carries the clock choices between the settings store, the engine and the menu. A Choice is the
 * plain copy that travels: at start-up Read fills one from the store and Apply puts it into the
 * engine; for a menu command OnClockCommand copies the live settings, changes the copy, applies it
 * and writes it to the store. The marks are set from the live settings after Apply, so they show
 * what the engine holds. Start and stop requests take a separate path that touches neither marks
 * nor store.
 */
#include "keytrig/app/ClockSetting.h"

#include <QAction>
#include <QInputDialog>
#include <QSettings>
#include <cmath>
#include <cstdio>

#include "keytrig/app/CommandActions.h"
#include "keytrig/app/MenuCheckMarks.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/resources/ClockResource.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
constexpr const char* kClockKey = "Settings/Clock";
constexpr const char* kTempoKey = "Settings/ClockTempo";
constexpr const char* kLaunchKey = "Settings/LaunchOn";
constexpr const char* kSendKey = "Settings/SendMidiClock";
constexpr const char* kSmoothingKey = "Settings/ClockSmoothing";
// The index of a name is the mode number, for Read and Write alike: "follow" is read as 2, and 2
// is written as "follow". Reordering the names would change what stored settings mean.
constexpr const char* kModeNames[] = {"free", "internal", "follow"};

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

ClockSetting::Choice ChoiceOf(const ClockSettings& settings) {
    return {settings.mode, settings.tempoTenths, settings.launchPulses, settings.sendClock == 1,
            settings.smoothingMs};
}

void Apply(Engine& engine, const ClockSetting::Choice& choice) {
    // All five fields change in one edit between two passes, so no pass sees a new mode with an
    // old tempo.
    engine.EditBetweenPasses([&] {
        ClockSettings& settings = engine.model.clockSettings;
        settings.tempoTenths = choice.tempoTenths;
        settings.launchPulses = choice.launchPulses;
        settings.sendClock = choice.sendClock ? 1 : 0;
        settings.smoothingMs = choice.smoothingMs;
        settings.mode = choice.mode;
    });
}
}  // namespace

ClockSetting::ClockSetting(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

ClockSetting::Choice ClockSetting::Read() const {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_,
                          application_);
    // Begins with the defaults and replaces a number only after it passes its own check, so one
    // bad entry does not cost the others.
    Choice choice{ClockModeValue(ClockMode::Free), kDefaultTempoTenths, kDefaultLaunchPulses, false,
                  0};
    const QString mode = store.value(Key(kClockKey)).toString();
    for (int m = 0; m < 3; ++m) {
        if (mode == QLatin1String(kModeNames[m])) {
            choice.mode = m;
        }
    }
    // toInt clears ok for a missing value and for text that is no number, so both keep the
    // default.
    bool ok = false;
    const int tempo = store.value(Key(kTempoKey)).toInt(&ok);
    if (ok && IsTempoTenths(tempo)) {
        choice.tempoTenths = tempo;
    }
    const int launch = store.value(Key(kLaunchKey)).toInt(&ok);
    if (ok && IsLaunchGrid(launch)) {
        choice.launchPulses = launch;
    }
    choice.sendClock = store.value(Key(kSendKey), false).toBool();
    const int smoothing = store.value(Key(kSmoothingKey)).toInt(&ok);
    if (ok && IsClockSmoothing(smoothing)) {
        choice.smoothingMs = smoothing;
    }
    return choice;
}

void ClockSetting::Write(const Choice& choice) const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    // A mode outside the table would index past its end, so it is stored as "free".
    store.setValue(Key(kClockKey),
                   QLatin1String(kModeNames[IsClockMode(choice.mode) ? choice.mode : 0]));
    store.setValue(Key(kTempoKey), choice.tempoTenths);
    store.setValue(Key(kLaunchKey), choice.launchPulses);
    store.setValue(Key(kSendKey), choice.sendClock);
    store.setValue(Key(kSmoothingKey), choice.smoothingMs);
    store.sync();
    if (store.status() != QSettings::NoError) {
        // The choice still acts for this run; only the next start will not know it.
        std::fprintf(stderr, "Keytrig: cannot write the settings to %s\n",
                     qPrintable(store.fileName()));
    }
}

std::optional<int32_t> AskClockTempo(QWidget* owner, int32_t tenths) {
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("ClockTempoDialog"));
    dialog.setWindowTitle(QStringLiteral("Clock Tempo"));
    dialog.setLabelText(QStringLiteral("Master tempo, 20.0 to 300.0 BPM:"));
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleRange(kMinTempoTenths / 10.0, kMaxTempoTenths / 10.0);
    dialog.setDoubleDecimals(1);
    dialog.setDoubleStep(0.1);
    dialog.setDoubleValue(tenths / 10.0);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Rounded, not cut off: a product that comes out just under 1207 in binary still gives 1207,
    // where a plain cast would lose a tenth.
    return static_cast<int32_t>(std::lround(dialog.doubleValue() * 10));
}

void SyncClockChecks(MenuCheckMarks& marks, const ClockSettings& settings) {
    CheckOnly(marks, kClockSourceCommands, kClockSourceCommands.first + settings.mode);
    // The second launch item gets the mark when no grid matches. kLaunchPulses runs parallel to
    // kLaunchCommands, so index i gives both the pulses and the item.
    int launch = kLaunchCommands.first + 1;
    for (int i = 0; i < kLaunchCommands.Count(); ++i) {
        if (kLaunchPulses[i] == settings.launchPulses) {
            launch = kLaunchCommands.first + i;
        }
    }
    CheckOnly(marks, kLaunchCommands, launch);
    marks.SetChecked(kSendClockCommand, settings.sendClock == 1);
    // Item offset and milliseconds are the same number, so 3 ms marks the item at first + 3; a
    // value out of range marks the 0 ms item.
    const int32_t smoothing = settings.smoothingMs;
    CheckOnly(marks, kClockSmoothingCommands,
              kClockSmoothingCommands.first + (IsClockSmoothing(smoothing) ? smoothing : 0));
}

bool ClockItemEnabled(int commandId, const ClockSettings& settings) {
    if (kClockSmoothingCommands.Contains(commandId)) {
        return settings.mode == ClockModeValue(ClockMode::Follow);
    }
    switch (commandId) {
        case kSendClockCommand:
            return settings.mode != ClockModeValue(ClockMode::Free);
        case kClockTempoCommand:
        case kStartClockCommand:
        case kStopClockCommand:
            return settings.mode == ClockModeValue(ClockMode::Internal);
        // kStartStopClockCommand also ends here and stays enabled in every mode; OnClockCommand
        // ignores it outside Internal.
        default:
            return true;
    }
}

void EnableClockItems(const CommandActions& actions, const ClockSettings& settings) {
    for (int id = kClockCommands.first; id <= kClockCommands.last; ++id) {
        if (QAction* action = actions.Find(id)) {
            action->setEnabled(ClockItemEnabled(id, settings));
        }
    }
}

void ApplyClockSetting(Engine& engine, MenuCheckMarks& marks, const ClockSetting& setting) {
    Apply(engine, setting.Read());
    SyncClockChecks(marks, engine.model.clockSettings);
}

void OnClockCommand(Engine& engine, MenuCheckMarks& marks, const ClockSetting& setting,
                    int commandId, QWidget* owner, const TempoQuestion& askTempo) {
    // A reference to the live settings, so after Apply it shows the new values. The choice below
    // is a copy, and a return before Apply leaves the engine as it was.
    ClockSettings& settings = engine.model.clockSettings;
    ClockSetting::Choice choice = ChoiceOf(settings);
    const bool internal = choice.mode == ClockModeValue(ClockMode::Internal);
    if (kClockSourceCommands.Contains(commandId)) {
        choice.mode = commandId - kClockSourceCommands.first;
        if (choice.mode == ClockModeValue(ClockMode::Free)) {
            // Going back to Internal later does not restore this: sending stays off until it is
            // switched on again.
            choice.sendClock = false;  // no master tempo to send
        }
    } else if (kLaunchCommands.Contains(commandId)) {
        choice.launchPulses = kLaunchPulses[commandId - kLaunchCommands.first];
    } else if (kClockSmoothingCommands.Contains(commandId)) {
        choice.smoothingMs = commandId - kClockSmoothingCommands.first;
    } else if (commandId == kSendClockCommand) {
        if (choice.mode == ClockModeValue(ClockMode::Free)) {
            return;
        }
        choice.sendClock = !choice.sendClock;
    } else if (commandId == kClockTempoCommand) {
        const std::optional<int32_t> tenths = askTempo(owner, choice.tempoTenths);
        // A cancelled question and an answer out of range both end here, before anything is
        // applied or stored. askTempo may be any function, so its range is not assumed.
        if (!tenths || !IsTempoTenths(*tenths)) {
            return;
        }
        choice.tempoTenths = *tenths;
    } else if (internal && (commandId == kStartClockCommand || commandId == kStopClockCommand ||
                            commandId == kStartStopClockCommand)) {
        // The combined command starts the clock from any shown state other than Running, and stops
        // it only from Running.
        const bool start =
            commandId == kStartClockCommand ||
            (commandId == kStartStopClockCommand &&
             engine.clockRuntime.shownState != static_cast<int32_t>(ClockState::Running));
        engine.EditBetweenPasses([&] {
            // Each request adds one to its counter, so a second Start changes the word again even
            // if nothing has reset it.
            SharedWord& requests = start ? settings.startRequests : settings.stopRequests;
            requests = requests + 1;
        });
        engine.RequestRepaint();
        return;
    } else {
        return;
    }
    Apply(engine, choice);
    SyncClockChecks(marks, settings);
    setting.Write(choice);
    engine.RequestRepaint();
}

}  // namespace keytrig::app
