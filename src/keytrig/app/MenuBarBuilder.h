#pragma once

#include <QObject>
#include <functional>
#include <unordered_map>
#include <vector>

#include "keytrig/resources/MenuResource.h"

class QAction;
class QMenu;
class QMenuBar;

namespace keytrig::app {

class CommandActions;

// Turns the menu resource into the bar's menus and actions. The bar's own menus are
// filled at once; a submenu gets its items when it is first shown (the Note Number menu
// alone has 1,408), so start-up makes only what the bar shows. Every action carries its
// command id as data; items of the check-mark groups are checkable and take their marks
// from CommandActions; an item is enabled only when it is not grayed and `isWired` says
// its command has a handler. An item on the bar shows its accelerator in brackets.
class MenuBarBuilder : public QObject {
  public:
    MenuBarBuilder(QMenuBar& bar, const std::vector<resources::MenuNode>& menu,
                   CommandActions& actions, std::function<bool(int)> isWired,
                   std::function<void(QMenu*)> onMenuMade);

    // The menu at this position on the bar, or nullptr for an item placed on the bar.
    QMenu* TopLevel(int position) const;
    // The bar of the items in the main bar's right corner, or nullptr without any.
    QMenuBar* Corner() const { return corner_; }
    const std::vector<QMenu*>& TopLevelMenus() const { return topLevel_; }
    // Fills every submenu that has not been shown yet.
    void BuildAll();

  private:
    QAction* MakeItem(const resources::MenuNode& node, QObject* parent);
    QMenu* MakeMenu(QMenu* menu, const resources::MenuNode& node, bool fillNow);
    void Fill(QMenu* menu);

    CommandActions& actions_;
    std::function<bool(int)> isWired_;
    std::function<void(QMenu*)> onMenuMade_;
    std::vector<QMenu*> topLevel_;
    QMenuBar* corner_ = nullptr;
    std::unordered_map<QMenu*, const resources::MenuNode*> unfilled_;
};

// Records the check marks the resource shows.
void RecordResourceChecks(const std::vector<resources::MenuNode>& menu, CommandActions& actions);

}  // namespace keytrig::app
