#pragma once

#include <functional>
#include <vector>

#include "MenuResource.h"

class CommandActions;
class QMenu;
class QMenuBar;

struct BuiltMenus {
    std::vector<QMenu*> topLevel;  // the popups of the bar, by position (nullptr for items)
    std::vector<QMenu*> all;
};

// Turns the menu resource into the bar's menus and actions. Every action carries its
// command id as data; items of the check-mark groups are checkable; an item is enabled
// only when it is not grayed and `isWired` says its command has a handler.
BuiltMenus BuildMenuBar(QMenuBar& bar, const std::vector<MenuNode>& menu, CommandActions& actions,
                        const std::function<bool(int)>& isWired);
