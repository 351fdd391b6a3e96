/*
 * Turns a menu command's id into the function that carries it out. A fixed table pairs id ranges
 * with plain function pointers; FindCommandHandler scans it and returns the pointer, and its
 * caller then passes in the frame and the id. The handlers hold little logic: they reach the
 * application object, the engine and the check marks through the frame. Menu changes of stored
 * fields go through Recorded to become undo steps, while channel, device and clock choices bypass
 * it.
 */
#include "keytrig/app/CommandTable.h"

#include <array>

#include "keytrig/app/ChangedOnlySetting.h"
#include "keytrig/app/ClockSetting.h"
#include "keytrig/app/CommandActions.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/MenuCommands.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/dialogs/EditingDialogs.h"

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

// Gives first and last the same id, so a lone command fits the same table as a range; this relies
// on Contains counting both ends.
constexpr CommandRange One(int id) {
    return {id, id};
}

// Shared by three entries below: the id passed on is what tells the dialogs' owner which one was
// asked for.
void OnEditingDialog(CMainFrame& frame, int id) {
    frame.App().Dialogs().OnCommand(id, &frame);
}

// A menu change of the stored fields, as one undo step.
template <void (*Handler)(Engine&, MenuCheckMarks&, int)>
void Recorded(CMainFrame& frame, int id, const char* name) {
    // The lambda captures `frame` and `id` by reference, so it must run before this function
    // returns. Handler is a template argument rather than a parameter, which leaves the callers in
    // the table without anything to capture.
    frame.App().RecordChange(name, [&] { Handler(frame.App().Engine(), frame.CheckMarks(), id); });
}

// The lambdas must stay free of captures, since only such lambdas convert to the plain pointer in
// CommandEntry. The array's length is deduced, so a new command needs just its own entry.
constexpr std::array kCommandTable{
    CommandEntry{One(kFileNewCommand), [](CMainFrame& f, int) { f.App().OnFileNew(); }},
    CommandEntry{One(kFileOpenCommand), [](CMainFrame& f, int) { f.App().OnFileOpen(); }},
    CommandEntry{One(kFileSaveCommand), [](CMainFrame& f, int) { f.App().OnFileSave(); }},
    CommandEntry{One(kFileSaveAsCommand), [](CMainFrame& f, int) { f.App().OnFileSaveAs(); }},
    CommandEntry{kRecentFileCommands, [](CMainFrame& f, int id) { f.App().OnOpenRecentFile(id); }},
    CommandEntry{kExampleCommands, [](CMainFrame& f, int id) { f.App().OnOpenExample(id); }},
    CommandEntry{One(kAppExitCommand), [](CMainFrame& f, int) { f.close(); }},
    CommandEntry{kMidiInChannelCommands,
                 [](CMainFrame& f, int id) {
                     OnMidiInChannel(f.App().Engine(), f.CheckMarks(), id);
                     // Comes after the channel change, so that the new channel is the one
                     // remembered.
                     f.App().RememberDevices();
                 }},
    CommandEntry{kMidiOutChannelCommands,
                 [](CMainFrame& f, int id) {
                     OnMidiOutChannel(f.App().Engine(), f.CheckMarks(), id);
                     f.App().RememberDevices();
                 }},
    CommandEntry{kDeviceCommands, [](CMainFrame& f, int id) { f.OnSelectDevice(id); }},
    CommandEntry{kJackDeviceCommands, [](CMainFrame& f, int id) { f.OnSelectDevice(id); }},
    CommandEntry{One(kRescanDevicesCommand), [](CMainFrame& f, int) { f.OnRescanDevices(); }},
    CommandEntry{kPatternModeCommands,
                 [](CMainFrame& f, int id) { Recorded<&OnPatternMode>(f, id, "Pattern Mode"); }},
    CommandEntry{kStartStepCommands,
                 [](CMainFrame& f, int id) { Recorded<&OnStartStep>(f, id, "Start Step"); }},
    CommandEntry{kEndStepCommands,
                 [](CMainFrame& f, int id) { Recorded<&OnEndStep>(f, id, "End Step"); }},
    CommandEntry{
        kSendParameterCommands,
        [](CMainFrame& f, int id) { Recorded<&OnSendParameter>(f, id, "Send These Parameters"); }},
    CommandEntry{kNoteNumberCommands,
                 [](CMainFrame& f, int id) { Recorded<&OnNoteNumber>(f, id, "Note Number"); }},
    CommandEntry{One(kRandomGeneratorCommand), &OnEditingDialog},
    CommandEntry{One(kKeySettingsCommand), &OnEditingDialog},
    CommandEntry{One(kSetAllCommand), &OnEditingDialog},
    CommandEntry{One(kPatternEditorCommand), [](CMainFrame& f, int) { f.App().OnPatternEditor(); }},
    CommandEntry{One(kEditUndoCommand), [](CMainFrame& f, int) { f.App().OnEditUndo(); }},
    CommandEntry{One(kEditRedoCommand), [](CMainFrame& f, int) { f.App().OnEditRedo(); }},
    CommandEntry{One(kPanicCommand), [](CMainFrame& f, int) { f.OnPanic(); }},
    CommandEntry{One(kSendChangedOnlyCommand),
                 [](CMainFrame& f, int) {
                     OnSendChangedOnly(f.App().Engine(), f.CheckMarks(), f.App().ChangedOnly());
                 }},
    CommandEntry{One(kWireLoadCommand), [](CMainFrame& f, int) { f.OnWireLoad(); }},
    CommandEntry{kClockCommands,
                 [](CMainFrame& f, int id) {
                     OnClockCommand(f.App().Engine(), f.CheckMarks(), f.App().Clock(), id, &f);
                     // The check marks arrive as a general interface; where they are not
                     // CommandActions the cast gives null and no items are enabled or disabled. It
                     // follows OnClockCommand so that the items match the settings which that
                     // command leaves behind.
                     if (const auto* actions = dynamic_cast<CommandActions*>(&f.CheckMarks())) {
                         EnableClockItems(*actions, f.App().Engine().model.clockSettings);
                     }
                 }},
    CommandEntry{One(kAppAboutCommand), [](CMainFrame& f, int) { f.App().OnAppAbout(); }},
};
}  // namespace

CommandHandler FindCommandHandler(int id) {
    // The first matching entry wins, so order would matter only if two ranges shared an id.
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.ids.Contains(id)) {
            return entry.handler;
        }
    }
    return nullptr;
}

}  // namespace keytrig::app
