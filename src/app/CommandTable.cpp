/*
 * Maps command ids to the code that carries them out. A constant table pairs each range of ids
 * with a handler, and the lookup returns the handler of the first range that holds the id. A
 * handler gets the main frame and the id, and from the frame it reaches the application, the check
 * marks or the device selection. The id matters where one entry covers a whole group of menu
 * items, and single commands mostly ignore it.
 */
#include "CommandTable.h"

#include <array>

#include "ChangedOnlySetting.h"
#include "CommandIds.h"
#include "DeviceCommands.h"
#include "EditingDialogs.h"
#include "EngineLifecycle.h"
#include "KeytrigApp.h"
#include "MainFrame.h"
#include "MenuCommands.h"
#include "Sequencer.h"
#include "StatusBarPanes.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {
struct CommandEntry {
    CommandRange ids;
    CommandHandler handler;
};

// A range that starts and ends at the same id, so single commands and groups share one lookup.
constexpr CommandRange One(int id) {
    return {id, id};
}

// These limits exist twice, as a range and as separate first and last constants. A change to just
// one of them stops the build here instead of letting the two drift apart.
static_assert(kDeviceCommands.first == kFirstDeviceCommand &&
              kDeviceCommands.last == kLastDeviceCommand);
static_assert(kJackDeviceCommands.first == kFirstJackCommand &&
              kJackDeviceCommands.last == kLastJackCommand);

// Serves three table entries. The id is passed on because it is all that tells the dialogs apart.
void OnEditingDialog(CMainFrame& frame, int id) {
    frame.App().Dialogs().OnCommand(id, &frame);
}

// The lambdas capture nothing, which lets the table be a compile-time constant; what a handler
// needs must come from its two arguments or from global functions. If two ranges overlapped, the
// earlier entry would win.
constexpr std::array kCommandTable{
    CommandEntry{One(kFileNewCommand), [](CMainFrame& f, int) { f.App().OnFileNew(); }},
    CommandEntry{One(kFileOpenCommand), [](CMainFrame& f, int) { f.App().OnFileOpen(); }},
    CommandEntry{One(kFileSaveAsCommand), [](CMainFrame& f, int) { f.App().OnFileSaveAs(); }},
    CommandEntry{kRecentFileCommands, [](CMainFrame& f, int id) { f.App().OnOpenRecentFile(id); }},
    CommandEntry{kExampleCommands, [](CMainFrame& f, int id) { f.App().OnOpenExample(id); }},
    CommandEntry{One(kAppExitCommand), [](CMainFrame& f, int) { f.close(); }},
    CommandEntry{kMidiInChannelCommands,
                 [](CMainFrame& f, int id) {
                     OnMidiInChannel(f.CheckMarks(), id);
                     // The id is not passed here, so this call comes after the channel has been
                     // changed.
                     f.App().RememberDevices();
                 }},
    CommandEntry{kMidiOutChannelCommands,
                 [](CMainFrame& f, int id) {
                     OnMidiOutChannel(f.CheckMarks(), id);
                     f.App().RememberDevices();
                 }},
    CommandEntry{kDeviceCommands, [](CMainFrame& f, int id) { f.OnSelectDevice(id); }},
    CommandEntry{kJackDeviceCommands, [](CMainFrame& f, int id) { f.OnSelectDevice(id); }},
    CommandEntry{One(kRescanDevicesCommand), [](CMainFrame& f, int) { f.OnRescanDevices(); }},
    CommandEntry{kPatternModeCommands,
                 [](CMainFrame& f, int id) { OnPatternMode(f.CheckMarks(), id); }},
    CommandEntry{kStartStepCommands,
                 [](CMainFrame& f, int id) { OnStartStep(f.CheckMarks(), id); }},
    CommandEntry{kEndStepCommands, [](CMainFrame& f, int id) { OnEndStep(f.CheckMarks(), id); }},
    CommandEntry{kSendParameterCommands,
                 [](CMainFrame& f, int id) { OnSendParameter(f.CheckMarks(), id); }},
    CommandEntry{kNoteNumberCommands,
                 [](CMainFrame& f, int id) { OnNoteNumber(f.CheckMarks(), id); }},
    CommandEntry{One(kRandomGeneratorCommand), &OnEditingDialog},
    CommandEntry{One(kKeySettingsCommand), &OnEditingDialog},
    CommandEntry{One(kSetAllCommand), &OnEditingDialog},
    CommandEntry{One(kPanicCommand), [](CMainFrame&, int) { Panic(); }},
    CommandEntry{
        One(kSendChangedOnlyCommand),
        [](CMainFrame& f, int) { OnSendChangedOnly(f.CheckMarks(), f.App().ChangedOnly()); }},
    CommandEntry{One(kWireLoadCommand), [](CMainFrame& f, int) { f.OnWireLoad(); }},
    CommandEntry{One(kAppAboutCommand), [](CMainFrame& f, int) { f.App().OnAppAbout(); }},
};
}  // namespace

CommandHandler FindCommandHandler(int id) {
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.ids.Contains(id)) {
            return entry.handler;
        }
    }
    // No entry covers the id. The result has to be tested before it is called.
    return nullptr;
}

}  // namespace keytrig::app
