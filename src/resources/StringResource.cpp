/*
 * Looks up texts by numeric id, first in a constant table of id ranges, then among the example
 * presets' prompts. A text may hold several fields separated by newlines: CommandPrompt cuts out
 * the first, and DocumentTemplateField walks the main frame's text to a chosen one. An id found
 * nowhere gives an empty view, which both callers pass on as empty.
 */
#include "keytrig/resources/StringResource.h"

#include <array>

#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/ExampleResource.h"
#include "keytrig/resources/ResourceIds.h"

namespace keytrig::resources {

namespace {
struct StringEntry {
    int first;
    int last;  // one text for the ids first..last
    std::string_view text;
};

constexpr std::array kStringTable{
    StringEntry{kMainFrameResource, kMainFrameResource,
                "Keytrig\n\nKeytri\nKeytri Files (*.preset)\n.preset\nKeytrig.Document\n"
                "Keytri Document"},
    StringEntry{kAppTitleString, kAppTitleString, "Keytrig"},
    StringEntry{kIdleMessageString, kIdleMessageString, "Ready"},
    StringEntry{kSendChangedOnlyCommand, kSendChangedOnlyCommand,
                "Leave out parameter values the sampler already holds; Panic sends everything "
                "again\nSend Changed Values Only"},
    StringEntry{kWireLoadCommand, kWireLoadCommand,
                "Show how long each key's heaviest step takes on a 5-pin MIDI cable\nWire Load"},
    StringEntry{kFileNewCommand, kFileNewCommand, "Create new key settings\nNew"},
    StringEntry{kFileOpenCommand, kFileOpenCommand, "Open existing key settings\nOpen"},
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

// Without a newline, find gives npos and substr cuts that to the length, so the whole text comes
// back. "Open existing key settings\nOpen" gives "Open existing key settings".
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}
}  // namespace

std::string_view ResourceString(int id) {
    // The first matching entry wins, so the table needs no sorting, but an id covered by two
    // entries only ever gets the earlier text.
    for (const StringEntry& entry : kStringTable) {
        if (id >= entry.first && id <= entry.last) {
            return entry.text;
        }
    }
    const auto examples = ExamplePresets();
    // The distance from the first example command is the index. The size check gives ids past the
    // last example an empty text instead of a read beyond the end.
    if (kExampleCommands.Contains(id) &&
        static_cast<std::size_t>(id - kExampleCommands.first) < examples.size()) {
        return examples[static_cast<std::size_t>(id - kExampleCommands.first)].prompt;
    }
    return {};
}

std::string_view CommandPrompt(int commandId) {
    return FirstLine(ResourceString(commandId));
}

// The enum's number is the count of newlines to skip, so the order of DocumentField must match the
// order of the fields in the text. Number 1 gives the empty field after "Keytrig", number 3
// "Keytri Files (*.preset)".
std::string_view DocumentTemplateField(DocumentField field) {
    std::string_view rest = ResourceString(kMainFrameResource);
    for (int i = 0; i < static_cast<int>(field); ++i) {
        const auto end = rest.find('\n');
        // The text has seven fields, numbered 0 to 6; a larger number runs out of newlines and
        // ends here.
        if (end == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(end + 1);
    }
    return FirstLine(rest);
}

}  // namespace keytrig::resources
