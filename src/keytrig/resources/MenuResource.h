#pragma once

#include <string>
#include <vector>

namespace keytrig::resources {

// One entry of the menu resource. Texts mark the mnemonic with "&" and put the
// accelerator's text after "\t".
struct MenuNode {
    enum class Kind { Item, Separator, Popup };

    Kind kind = Kind::Item;
    std::string text;
    int commandId = 0;  // items only
    bool checked = false;
    bool grayed = false;
    std::vector<MenuNode> children;  // popups only
    // An item of the bar that stands in the bar's right corner, never hidden when the bar
    // is too narrow for its items.
    bool atCorner = false;
};

// Positions on the menu bar of the two menus that get one item per MIDI device.
inline constexpr int kMidiInMenuPosition = 2;
inline constexpr int kMidiOutMenuPosition = 3;
// The Edit menu, whose items name the step they undo and redo.
inline constexpr int kEditMenuPosition = 1;

// The menu bar of the main frame (resource 128), left to right, with the check marks it
// shows before any model is applied.
const std::vector<MenuNode>& MainFrameMenu();

// The item of the main frame's menu with this command id, or nullptr.
const MenuNode* FindMenuItem(int commandId);

}  // namespace keytrig::resources
