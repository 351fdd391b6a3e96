/*
 * Describes the main frame's menu bar as a tree of MenuNode values and looks up items in it by
 * command id. Small helpers make single nodes, larger ones make whole submenus from command
 * ranges, and BuildMainFrameMenu puts them in bar order. The tree is built once, on the first call
 * of MainFrameMenu, and is constant from then on. Ids in a range are its first id plus an offset,
 * so the order of the items is tied to the numbering of the commands.
 */
#include "keytrig/resources/MenuResource.h"

#include <array>
#include <string_view>

#include "keytrig/model/StepParam.h"
#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/ExampleResource.h"

namespace keytrig::resources {

using namespace model;

namespace {
using Kind = MenuNode::Kind;

constexpr int kStepGroupSize = 16;
// Indexed by note number modulo 12.
constexpr std::array<std::string_view, 12> kPitchClassNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
struct NoteMenu {
    std::string_view title;
    int tickedNote;
};
// In note menu order; the ticked item is the part's default trigger note.
constexpr std::array<NoteMenu, kNoteMenuCount> kNoteMenus{{
    {"Part 1", 36},
    {"Part 2", 38},
    {"Part 3", 40},
    {"Part 4", 41},
    {"Part 5", 43},
    {"Part 6a", 60},
    {"Part 6b", 61},
    {"Part 7a", 42},
    {"Part 7b", 46},
    {"Slice", 47},
    {"Audio In", 45},
}};

// Leaves out atCorner, the last member, which then keeps its default of false.
MenuNode Item(std::string text, int id, bool checked = false) {
    return {Kind::Item, std::move(text), id, checked, false, {}};
}
// The id is kept although the item is disabled, so FindMenuItem can still find it.
MenuNode Grayed(std::string text, int id) {
    return {Kind::Item, std::move(text), id, false, true, {}};
}
MenuNode AtCorner(MenuNode item) {
    item.atCorner = true;
    return item;
}
MenuNode Separator() {
    return {Kind::Separator, {}, 0, false, false, {}};
}
MenuNode Popup(std::string text, std::vector<MenuNode> children) {
    return {Kind::Popup, std::move(text), 0, false, false, std::move(children)};
}

// Items "1".."16", "1" ticked.
MenuNode ChannelMenu(CommandRange ids) {
    std::vector<MenuNode> items;
    for (int n = 1; n <= ids.Count(); ++n) {
        // Channel numbers start at 1 but ids at ids.first, hence the - 1: channel 10 has id
        // ids.first + 9.
        items.push_back(Item(std::to_string(n), ids.first + n - 1, n == 1));
    }
    return Popup("Channel", std::move(items));
}

// The device items go between the two separators.
std::vector<MenuNode> MidiMenuItems(CommandRange channelIds) {
    // Both MIDI menus carry the same rescan command, so a search by that id returns the item under
    // Midi In, which comes first.
    return {ChannelMenu(channelIds), Separator(), Separator(),
            Item("Rescan Devices", kRescanDevicesCommand)};
}

// Items "1".."64" in four submenus "1-16" .. "49-64".
MenuNode StepMenu(std::string title, CommandRange ids, int tickedStep) {
    std::vector<MenuNode> groups;
    // Each group is filled with 16 items, so the range's count must be a multiple of 16, or the
    // last group would use ids beyond the range. The second group has first = 17 and last = 32,
    // and its step 17 gets id ids.first + 16.
    for (int first = 1; first <= ids.Count(); first += kStepGroupSize) {
        const int last = first + kStepGroupSize - 1;
        std::vector<MenuNode> items;
        for (int n = first; n <= last; ++n) {
            items.push_back(Item(std::to_string(n), ids.first + n - 1, n == tickedStep));
        }
        groups.push_back(
            Popup(std::to_string(first) + "-" + std::to_string(last), std::move(items)));
    }
    return Popup(std::move(title), std::move(groups));
}

MenuNode ExampleMenu() {
    std::vector<MenuNode> items;
    int id = kExampleCommands.first;
    for (const ExamplePreset& example : ExamplePresets()) {
        // Ids are handed out in table order, so item i gets kExampleCommands.first + i.
        items.push_back(Item(std::string(example.menuText), id++));
    }
    return Popup("Open &Example", std::move(items));
}

MenuNode SendParameterMenu() {
    std::vector<MenuNode> items;
    for (int p = 0; p < kSoundParamCount; ++p) {
        // Every sound parameter starts ticked, and its id offset is its index in kStepParams.
        items.push_back(
            Item(std::string(kStepParams[p].name), kSendParameterCommands.first + p, true));
    }
    items.push_back(Separator());
    items.push_back(Item("Send Changed Values Only", kSendChangedOnlyCommand));
    items.push_back(Item("Wire Load...", kWireLoadCommand));
    return Popup("Send These Parameters", std::move(items));
}

// Twelve pitch-class submenus; note n of class c is named c + (n / 12 - 1) and has id
// first + n.
MenuNode PartNoteMenu(const NoteMenu& menu, int firstId) {
    std::vector<MenuNode> classes;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        std::vector<MenuNode> notes;
        // Starting at the pitch class and stepping by 12 visits just the notes of that class. Note
        // 61 falls in class 1 and is named "C#4", as 61 / 12 - 1 is 4; notes 0 to 11 get octave
        // -1.
        for (int note = pitchClass; note < kNotesPerPartMenu; note += 12) {
            const std::string name =
                std::string(kPitchClassNames[pitchClass]) + std::to_string(note / 12 - 1);
            notes.push_back(Item(name, firstId + note, note == menu.tickedNote));
        }
        classes.push_back(Popup(std::string(kPitchClassNames[pitchClass]), std::move(notes)));
    }
    return Popup(std::string(menu.title), std::move(classes));
}

MenuNode NoteNumberMenu() {
    std::vector<MenuNode> parts;
    for (int m = 0; m < kNoteMenuCount; ++m) {
        // The index m counts menus and is not a part number: Audio In is last here but is part 0
        // in kPartChoiceNames. kNoteMenus must keep the order that FirstNoteCommand expects.
        parts.push_back(PartNoteMenu(kNoteMenus[m], FirstNoteCommand(m)));
    }
    return Popup("Note Number", std::move(parts));
}

// The order of the top entries matters, since kEditMenuPosition, kMidiInMenuPosition and
// kMidiOutMenuPosition in the header name Edit, Midi In and Midi Out by index 1, 2 and 3. A new
// menu placed before them needs those constants raised. The ticks set here are loop while pressed,
// start step 1 and end step 64.
std::vector<MenuNode> BuildMainFrameMenu() {
    return {
        Popup("&File",
              {
                  Item("&New Key Settings...\tCtrl+N", kFileNewCommand),
                  Item("&Open Key Settings...\tCtrl+O", kFileOpenCommand),
                  ExampleMenu(),
                  Item("&Save\tCtrl+S", kFileSaveCommand),
                  Item("S&ave Key Settings...\tCtrl+Shift+S", kFileSaveAsCommand),
                  Separator(),
                  Grayed("Recent File", kRecentFileCommands.first),
                  Separator(),
                  Item("E&xit", kAppExitCommand),
              }),
        Popup("&Edit",
              {
                  Item("&Undo\tCtrl+Z", kEditUndoCommand),
                  Item("&Redo\tCtrl+Shift+Z", kEditRedoCommand),
              }),
        Popup("Midi In", MidiMenuItems(kMidiInChannelCommands)),
        Popup("Midi Out", MidiMenuItems(kMidiOutChannelCommands)),
        Popup(
            "Pattern Settings",
            {
                Popup("Pattern Mode",
                      {
                          Item("Loop While Key Is Pressed Down", kPatternModeCommands.first, true),
                          Item("Loop Until Key Is Pressed Again", kPatternModeCommands.first + 1),
                          Item("Play Once As Long As Key Is Held Down",
                               kPatternModeCommands.first + 2),
                      }),
                Separator(),
                StepMenu("Start Step", kStartStepCommands, 1),
                StepMenu("End Step", kEndStepCommands, 64),
                Separator(),
                ClockMenu(),
            }),
        SendParameterMenu(),
        NoteNumberMenu(),
        Item("Random Generator", kRandomGeneratorCommand),
        Item("Key Settings", kKeySettingsCommand),
        Item("Pattern Editor", kPatternEditorCommand),
        Item("Set All", kSetAllCommand),
        AtCorner(Item("Panic!!!\tF12", kPanicCommand)),
        Popup("&Help", {Item("&About Keytrig...", kAppAboutCommand)}),
    };
}
}  // namespace

const std::vector<MenuNode>& MainFrameMenu() {
    // Nodes are never moved or changed after this, so pointers from FindMenuItem stay valid until
    // the program ends.
    static const std::vector<MenuNode> menu = BuildMainFrameMenu();
    return menu;
}

namespace {
// Searches depth first in menu order and returns the first match. An item has no children, so the
// recursion ends there.
const MenuNode* FindIn(const std::vector<MenuNode>& nodes, int commandId) {
    for (const MenuNode& node : nodes) {
        // Separators and popups carry command id 0, so the kind test keeps a search for 0 from
        // returning one of them.
        if (node.kind == Kind::Item && node.commandId == commandId) {
            return &node;
        }
        if (const MenuNode* found = FindIn(node.children, commandId)) {
            return found;
        }
    }
    return nullptr;
}
}  // namespace

// The checked and grayed flags of the result are the menu's opening state, as the tree does not
// follow later changes.
const MenuNode* FindMenuItem(int commandId) {
    return FindIn(MainFrameMenu(), commandId);
}

}  // namespace keytrig::resources
