#pragma once

#include <QString>

namespace keytrig::engine {
class Engine;
}

namespace keytrig::app {

class MenuCheckMarks;

// "Send Changed Values Only" as the program remembers it between runs: in the per-user
// settings store of the organisation and application named at construction (the store of
// the recent-file list), under "Settings" as SendChangedValuesOnly. Preset files never
// hold it.
class ChangedOnlySetting {
  public:
    ChangedOnlySetting(QString organization, QString application);

    // Off when the store has no such value.
    bool Read() const;
    void Write(bool on) const;

  private:
    QString organization_;
    QString application_;
};

// Start-up: the remembered choice into the engine and onto the menu item.
void ApplyChangedOnlySetting(engine::Engine& engine, MenuCheckMarks& marks,
                             const ChangedOnlySetting& setting);

// The menu item: toggles the engine's setting (switching on forgets every value sent),
// moves the check mark and writes the choice back at once.
void OnSendChangedOnly(engine::Engine& engine, MenuCheckMarks& marks,
                       const ChangedOnlySetting& setting);

}  // namespace keytrig::app
