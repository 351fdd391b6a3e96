/*
 * Builds the Qt menus from a tree of menu nodes. The top level goes into the bar, and each popup
 * is filled by a recursive walk that adds separators, items and further popups. Along the way
 * every item is registered under its command id, and every menu is noted in the result.
 */
#include "MenuBarBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "CommandActions.h"
#include "CommandIds.h"

namespace {
// Holds references only, so it must not outlive the call that builds the bar.
struct Builder {
    CommandActions& actions;
    const std::function<bool(int)>& isWired;
    BuiltMenus& built;

    QAction* MakeItem(const MenuNode& node, QObject* parent) {
        auto* action = new QAction(QString::fromStdString(node.text), parent);
        action->setData(node.commandId);
        action->setCheckable(HasCheckMark(node.commandId));
        action->setChecked(node.checked);
        // Both conditions must hold: a node that is not grayed still comes out disabled when its
        // command is not wired.
        action->setEnabled(!node.grayed && isWired(node.commandId));
        actions.Add(node.commandId, action);
        return action;
    }

    void Fill(QMenu& menu, const std::vector<MenuNode>& children) {
        for (const MenuNode& child : children) {
            switch (child.kind) {
                case MenuNode::Kind::Separator:
                    menu.addSeparator();
                    break;
                case MenuNode::Kind::Item:
                    // The menu is the action's parent and deletes it, so the pointer kept in the
                    // action table is a borrowed one.
                    menu.addAction(MakeItem(child, &menu));
                    break;
                case MenuNode::Kind::Popup:
                    Fill(*AddSubmenu(menu, child), child.children);
                    break;
            }
        }
    }

    QMenu* AddSubmenu(QMenu& parent, const MenuNode& node) {
        QMenu* submenu = parent.addMenu(QString::fromStdString(node.text));
        // Noted before its children are filled in, so a parent comes before its submenus in the
        // list.
        built.all.push_back(submenu);
        return submenu;
    }
};
}  // namespace

BuiltMenus BuildMenuBar(QMenuBar& bar, const std::vector<MenuNode>& menu, CommandActions& actions,
                        const std::function<bool(int)>& isWired) {
    BuiltMenus built;
    Builder builder{actions, isWired, built};
    for (const MenuNode& node : menu) {
        if (node.kind == MenuNode::Kind::Popup) {
            QMenu* popup = bar.addMenu(QString::fromStdString(node.text));
            built.topLevel.push_back(popup);
            built.all.push_back(popup);
            builder.Fill(*popup, node.children);
        } else {
            bar.addAction(builder.MakeItem(node, &bar));
            // The empty entry keeps list positions equal to bar positions: a popup, an item and a
            // popup give a pointer, nullptr and a pointer.
            built.topLevel.push_back(nullptr);
        }
    }
    return built;
}
