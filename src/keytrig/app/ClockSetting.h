#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace keytrig::engine {
class Engine;
}
namespace keytrig::model {
struct ClockSettings;
}

namespace keytrig::app {

class CommandActions;
class MenuCheckMarks;

// The Clock submenu's choices as the program remembers them between runs, in the settings
// store of the recent-file list under "Settings": Clock ("free", "internal" or "follow"),
// ClockTempo (tenths of a BPM), LaunchOn (pulses), SendMidiClock and ClockSmoothing (whole
// ms, 0..5). Preset files never hold them. A value the store holds that is not one of
// these reads as the default.
class ClockSetting {
  public:
    struct Choice {
        int32_t mode;
        int32_t tempoTenths;
        int32_t launchPulses;
        bool sendClock;
        int32_t smoothingMs;
    };

    ClockSetting(QString organization, QString application);
    Choice Read() const;
    void Write(const Choice& choice) const;

  private:
    QString organization_;
    QString application_;
};

// Asks for the master tempo (the "Clock Tempo..." dialog); nothing when cancelled. Tests
// put their own in its place.
using TempoQuestion = std::function<std::optional<int32_t>(QWidget* owner, int32_t tenths)>;
std::optional<int32_t> AskClockTempo(QWidget* owner, int32_t tenths);

// Start-up: the remembered choices into the engine and onto the menu items.
void ApplyClockSetting(engine::Engine& engine, MenuCheckMarks& marks, const ClockSetting& setting);

// Any item of the Clock submenu, and Ctrl+Space: changes the engine's clock between two
// passes, moves the check marks and writes the choices back at once.
void OnClockCommand(engine::Engine& engine, MenuCheckMarks& marks, const ClockSetting& setting,
                    int commandId, QWidget* owner, const TempoQuestion& askTempo = AskClockTempo);

// The clock items' check marks as the settings have them.
void SyncClockChecks(MenuCheckMarks& marks, const model::ClockSettings& settings);
// Whether an item applies under the settings (true for every item outside the clock's
// that is not grayed anyway).
bool ClockItemEnabled(int commandId, const model::ClockSettings& settings);
// Grays what does not apply: Send MIDI Clock under Free, Clock Tempo, Start Clock and Stop
// Clock outside Internal, Clock Smoothing outside Follow (items not built yet are left
// alone).
void EnableClockItems(const CommandActions& actions, const model::ClockSettings& settings);

}  // namespace keytrig::app
