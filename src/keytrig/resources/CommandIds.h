#pragma once

namespace keytrig::resources {

// Command ids of the menu bar and the accelerators. A group of like items is one
// contiguous range whose handler takes the index id - first.
struct CommandRange {
    int first;
    int last;

    constexpr int Count() const { return last - first + 1; }
    constexpr bool Contains(int id) const { return id >= first && id <= last; }
};

inline constexpr CommandRange kSendParameterCommands{32771, 32787};   // StepParam 0..16
inline constexpr CommandRange kPatternModeCommands{32788, 32790};     // modes 1, 2, 0
inline constexpr CommandRange kStartStepCommands{32791, 32854};       // steps 1..64
inline constexpr CommandRange kEndStepCommands{32856, 32919};         // steps 1..64
inline constexpr CommandRange kMidiInChannelCommands{32922, 32937};   // channels 1..16
inline constexpr CommandRange kMidiOutChannelCommands{32938, 32953};  // channels 1..16
inline constexpr CommandRange kDeviceCommands{33110, 33141};          // device numbers 0..31
inline constexpr CommandRange kJackDeviceCommands{35000, 35031};      // JACK items 0..31
// Eleven part submenus of 128 notes each, in note menu order (Part 1 .. Slice, Audio In).
inline constexpr CommandRange kNoteNumberCommands{33142, 34549};
inline constexpr int kNotesPerPartMenu = 128;
inline constexpr int kNoteMenuCount = 11;

inline constexpr int kRandomGeneratorCommand = 33109;
// The last item of both Midi In and Midi Out; an id no range above uses.
inline constexpr int kRescanDevicesCommand = 32954;
inline constexpr int kPanicCommand = 34550;
inline constexpr int kKeySettingsCommand = 34551;
inline constexpr int kSetAllCommand = 34552;
// The end of "Send These Parameters": ids of our own, clear of every range above.
inline constexpr int kSendChangedOnlyCommand = 34600;
inline constexpr int kWireLoadCommand = 34601;
// "Pattern Editor", after "Key Settings" on the menu bar.
inline constexpr int kPatternEditorCommand = 34602;
// "File > Open Example": the example presets in ExampleResource's order.
inline constexpr CommandRange kExampleCommands{34620, 34629};

inline constexpr int kFileNewCommand = 57600;
inline constexpr int kFileOpenCommand = 57601;
// Save: to the document's own file, asking for a name only for a document without one.
inline constexpr int kFileSaveCommand = 57603;
inline constexpr int kFileSaveAsCommand = 57604;
inline constexpr CommandRange kRecentFileCommands{57616, 57619};
// The Edit menu, after File.
inline constexpr int kEditUndoCommand = 57643;
inline constexpr int kEditRedoCommand = 57644;
inline constexpr int kAppAboutCommand = 57664;
inline constexpr int kAppExitCommand = 57665;

// The groups whose items carry check marks.
inline constexpr CommandRange kCheckMarkGroups[] = {
    kSendParameterCommands,
    kPatternModeCommands,
    kStartStepCommands,
    kEndStepCommands,
    kMidiInChannelCommands,
    kMidiOutChannelCommands,
    kDeviceCommands,
    kNoteNumberCommands,
    {kSendChangedOnlyCommand, kSendChangedOnlyCommand},
    kJackDeviceCommands,
    {34700, 34707},  // the Clock submenu's sources, launch grids and Send MIDI Clock
    {34712, 34717},  // and its Clock Smoothing
};

constexpr bool HasCheckMark(int id) {
    for (const CommandRange& group : kCheckMarkGroups) {
        if (group.Contains(id)) {
            return true;
        }
    }
    return false;
}

// The first id of note menu m's 128 items.
constexpr int FirstNoteCommand(int noteMenu) {
    return kNoteNumberCommands.first + kNotesPerPartMenu * noteMenu;
}

// The part-table row whose trigger note note menu m sets: Part 1 .. Slice, then Audio In.
constexpr int PartRowOfNoteMenu(int noteMenu) {
    return noteMenu == kNoteMenuCount - 1 ? 0 : noteMenu + 1;
}

static_assert(FirstNoteCommand(kNoteMenuCount) - 1 == kNoteNumberCommands.last);

}  // namespace keytrig::resources
