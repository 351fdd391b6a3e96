/*
 * Finds a text by its integer id and cuts single fields out of it. ResourceString is the one
 * lookup: it tries the constant table, then the example presets, and leaves what remains to
 * ClockPrompt. A stored text can hold several fields separated by "\n", so CommandPrompt and
 * DocumentTemplateField fetch the whole text through ResourceString and return one field of it.
 * Nothing here changes after compilation, and the results are views into the stored texts, not
 * copies.
 */
#include "keytrig/resources/StringResource.h"

#include <array>

#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/ExampleResource.h"
#include "keytrig/resources/ResourceIds.h"

namespace keytrig::resources {

namespace {
// Maps an inclusive range of ids to one text. A text with a single id repeats that id as first and
// last.
struct StringEntry {
    int first;
    int last;  // one text for the ids first..last
    // Points at a string literal, so a view handed out from the table stays valid for the whole
    // run.
    std::string_view text;
};

// Searched from the top, so if two ranges overlapped, the earlier entry would win. In a command's
// text the part before "\n" is the prompt and the part after it a short name; indicator and title
// texts have no "\n" at all. The main frame text is different: its seven fields must stay in the
// order of DocumentField, and its second field is empty, which is why two "\n" follow each other
// there. The array's length is deduced from the entries, so a new one needs no count changed.
constexpr std::array kStringTable{
    StringEntry{kMainFrameResource, kMainFrameResource,
                "Keytrig\n\nKeytri\nKeytri Files (*.preset)\n.preset\nKeytrig.Document\n"
                "Keytri Document"},
    StringEntry{kAppTitleString, kAppTitleString, "Keytrig"},
    StringEntry{kIdleMessageString, kIdleMessageString, "Ready"},
    StringEntry{kSendChangedOnlyCommand, kSendChangedOnlyCommand,
                "Leave out parameter values the sampler already holds; Panic sends everything "
                "again\nSend Changed Values Only"},
    StringEntry{kRescanDevicesCommand, kRescanDevicesCommand,
                "Read both device lists again, after a device was plugged in or switched on, and "
                "open the chosen devices again by name\nRescan Devices"},
    // Send These Parameters, in the order of the step parameters.
    StringEntry{kSendParameterCommands.first + 0, kSendParameterCommands.first + 0,
                "Send each step's pitch (Audio In has none)\nPitch"},
    StringEntry{kSendParameterCommands.first + 1, kSendParameterCommands.first + 1,
                "Send each step's level\nLevel"},
    StringEntry{kSendParameterCommands.first + 2, kSendParameterCommands.first + 2,
                "Send each step's filter\nFilter"},
    StringEntry{kSendParameterCommands.first + 3, kSendParameterCommands.first + 3,
                "Send each step's pan\nPan"},
    StringEntry{kSendParameterCommands.first + 4, kSendParameterCommands.first + 4,
                "Send each step's effect send; with it off the effect values are not sent\n"
                "Effect Send"},
    StringEntry{kSendParameterCommands.first + 5, kSendParameterCommands.first + 5,
                "Send each step's roll\nRoll"},
    StringEntry{kSendParameterCommands.first + 6, kSendParameterCommands.first + 6,
                "Send each step's reverse switch\nReverse"},
    StringEntry{kSendParameterCommands.first + 7, kSendParameterCommands.first + 7,
                "Send each step's motion sequence type\nMotion Sequence Type"},
    StringEntry{kSendParameterCommands.first + 8, kSendParameterCommands.first + 8,
                "Send each step's delay depth\nDelay Depth"},
    StringEntry{kSendParameterCommands.first + 9, kSendParameterCommands.first + 9,
                "Send each step's delay time\nDelay Time"},
    StringEntry{kSendParameterCommands.first + 10, kSendParameterCommands.first + 10,
                "Send each step's effect type, where its effect send is on\nEffect Type"},
    StringEntry{kSendParameterCommands.first + 11, kSendParameterCommands.first + 11,
                "Send each step's first effect parameter, where its effect send is on\n"
                "Effect Parameter 1"},
    StringEntry{kSendParameterCommands.first + 12, kSendParameterCommands.first + 12,
                "Send each step's second effect parameter, where its effect send is on\n"
                "Effect Parameter 2"},
    StringEntry{kSendParameterCommands.first + 13, kSendParameterCommands.first + 13,
                "Send each step's BPM delay sync switch\nBPM Delay Sync"},
    StringEntry{kSendParameterCommands.first + 14, kSendParameterCommands.first + 14,
                "Send each step's delay motion sequence switch\nDelay Motion Sequence"},
    StringEntry{kSendParameterCommands.first + 15, kSendParameterCommands.first + 15,
                "Send each step's effect motion sequence switch\nEffect Motion Sequence"},
    StringEntry{kSendParameterCommands.first + 16, kSendParameterCommands.first + 16,
                "Send each step's accent level\nAccent Level"},
    StringEntry{kWireLoadCommand, kWireLoadCommand,
                "Show how long each key's heaviest step takes on a 5-pin MIDI cable\nWire Load"},
    StringEntry{kPatternEditorCommand, kPatternEditorCommand,
                "Show all 64 steps of a key and edit them while it plays\nPattern Editor"},
    StringEntry{kEditUndoCommand, kEditUndoCommand, "Undo the last action\nUndo"},
    StringEntry{kEditRedoCommand, kEditRedoCommand, "Redo the previously undone action\nRedo"},
    StringEntry{kFileNewCommand, kFileNewCommand, "Create new key settings\nNew"},
    StringEntry{kFileOpenCommand, kFileOpenCommand, "Open existing key settings\nOpen"},
    StringEntry{kFileSaveCommand, kFileSaveCommand,
                "Save the active key settings; a name is asked for only the first time\nSave"},
    StringEntry{kFileSaveAsCommand, kFileSaveAsCommand,
                "Save the active key settings with a new name\nSave As"},
    // The framework's sixteen recent-file ids share one prompt.
    StringEntry{kRecentFileCommands.first, kRecentFileCommands.first + 15, "Open this document"},
    StringEntry{kAppAboutCommand, kAppAboutCommand,
                "Display program information and version number\nAbout"},
    StringEntry{kAppExitCommand, kAppExitCommand, "Quit the application\nExit"},
    StringEntry{kCapsIndicatorString, kCapsIndicatorString, "CAP"},
    StringEntry{kNumIndicatorString, kNumIndicatorString, "NUM"},
    StringEntry{kScrollIndicatorString, kScrollIndicatorString, "SCRL"},
    StringEntry{61184, 61184, "Change the window size"},
    StringEntry{61185, 61185, "Change the window position"},
    StringEntry{61186, 61186, "Reduce the window to an icon"},
    StringEntry{61187, 61187, "Enlarge the window to full size"},
    StringEntry{61188, 61188, "Switch to the next document window"},
    StringEntry{61189, 61189, "Switch to the previous document window"},
    StringEntry{61190, 61190, "Close the active window and prompts to save the documents"},
    StringEntry{61202, 61202, "Restore the window to normal size"},
    StringEntry{61203, 61203, "Activate Task List"},
};

// Without a "\n", find returns npos and substr then keeps the whole text, so single-line entries
// and an empty view need no case of their own.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}
}  // namespace

// An id is tried against three sources in a fixed order, and the first that knows it answers.
// Callers get the complete text, with its "\n" separators still in it.
std::string_view ResourceString(int id) {
    for (const StringEntry& entry : kStringTable) {
        // Both ends count: for the recent files, first and first + 15 both match, which makes
        // sixteen ids.
        if (id >= entry.first && id <= entry.last) {
            return entry.text;
        }
    }
    const auto examples = ExamplePresets();
    // The command range alone is not enough, because it may hold more ids than there are presets.
    // The second test keeps the index inside the list; an id past the last preset falls through to
    // ClockPrompt.
    if (kExampleCommands.Contains(id) &&
        static_cast<std::size_t>(id - kExampleCommands.first) < examples.size()) {
        return examples[static_cast<std::size_t>(id - kExampleCommands.first)].prompt;
    }
    // The last source, so its answer is returned as it is, also for an id that neither of the
    // others knows.
    return ClockPrompt(id);
}

// For the undo command "Undo the last action\nUndo" is cut to "Undo the last action". An id
// without a text gives an empty view.
std::string_view CommandPrompt(int commandId) {
    return FirstLine(ResourceString(commandId));
}

// Field n is what follows the n-th "\n". FilterExtension has the value 4, so four fields are
// dropped and ".preset" is left at the front; DocumentName has the value 1 and gives the empty
// second field.
std::string_view DocumentTemplateField(DocumentField field) {
    std::string_view rest = ResourceString(kMainFrameResource);
    // The enum's value is the number of fields to skip, so reordering DocumentField without the
    // template text would return the wrong fields.
    for (int i = 0; i < static_cast<int>(field); ++i) {
        const auto end = rest.find('\n');
        // The text ran out of separators before the wanted field was reached, so there is no such
        // field.
        if (end == std::string_view::npos) {
            return {};
        }
        // The + 1 drops the separator too; otherwise the next find would stop at the same "\n"
        // again.
        rest.remove_prefix(end + 1);
    }
    // Cuts off the fields behind the wanted one. The last field has no "\n" after it and comes
    // back whole.
    return FirstLine(rest);
}

}  // namespace keytrig::resources
