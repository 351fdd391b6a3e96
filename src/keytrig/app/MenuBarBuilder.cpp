/*
 * Walks the resource tree and makes a menu for each popup node and an action for each item node.
 * MakeMenu enters a menu in unfilled_ with its node, and Fill takes it out again and makes the
 * children, handing nested popups back to MakeMenu. Menus on the bar are filled during
 * construction; deeper ones wait for their aboutToShow signal or for BuildAll. Until then
 * unfilled_ points into the tree given to the constructor, so that tree must stay alive and in
 * place.
 */
#include "keytrig/app/MenuBarBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "keytrig/app/CommandActions.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::app {

using namespace resources;

namespace {
// "Panic!!!\tF12" as the bar shows it: "Panic!!! (F12)".
QString BarItemText(const std::string& text) {
    const QString item = QString::fromStdString(text);
    const qsizetype tab = item.indexOf(QLatin1Char('\t'));
    return tab < 0 ? item : item.left(tab) + QStringLiteral(" (") + item.mid(tab + 1) + ')';
}
}  // namespace

MenuBarBuilder::MenuBarBuilder(QMenuBar& bar, const std::vector<MenuNode>& menu,
                               CommandActions& actions, std::function<bool(int)> isWired,
                               std::function<void(QMenu*)> onMenuMade)
    : QObject(&bar),
      actions_(actions),
      isWired_(std::move(isWired)),
      onMenuMade_(std::move(onMenuMade)) {
    for (const MenuNode& node : menu) {
        if (node.kind == MenuNode::Kind::Popup) {
            topLevel_.push_back(
                MakeMenu(bar.addMenu(QString::fromStdString(node.text)), node, true));
        } else {
            QMenuBar* holder = &bar;
            if (node.atCorner) {
                if (corner_ == nullptr) {
                    corner_ = new QMenuBar(&bar);
                    bar.setCornerWidget(corner_, Qt::TopRightCorner);
                }
                holder = corner_;
            }
            QAction* item = MakeItem(node, holder);
            item->setText(BarItemText(node.text));
            holder->addAction(item);
            // Keeps topLevel_ in step with the node positions, so TopLevel(3) still means the
            // fourth node when items stand between the menus.
            topLevel_.push_back(nullptr);
        }
    }
}

QMenu* MenuBarBuilder::TopLevel(int position) const {
    return topLevel_.at(static_cast<std::size_t>(position));
}

void MenuBarBuilder::BuildAll() {
    while (!unfilled_.empty()) {
        // Fill removes the entry it is given but adds one for each submenu it makes, so the loop
        // starts from begin() each time and ends once the deepest level is filled.
        Fill(unfilled_.begin()->first);
    }
}

QAction* MenuBarBuilder::MakeItem(const MenuNode& node, QObject* parent) {
    auto* action = new QAction(QString::fromStdString(node.text), parent);
    action->setData(node.commandId);
    action->setCheckable(HasCheckMark(node.commandId));
    action->setEnabled(!node.grayed && isWired_(node.commandId));
    actions_.Add(node.commandId, action);
    return action;
}

QMenu* MenuBarBuilder::MakeMenu(QMenu* menu, const MenuNode& node, bool fillNow) {
    unfilled_[menu] = &node;
    // The callback gets the menu while it is still empty.
    onMenuMade_(menu);
    if (fillNow) {
        Fill(menu);
    } else {
        // The signal comes at every showing; after the first one Fill finds no entry and returns,
        // so items are not made twice.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { Fill(menu); });
    }
    return menu;
}

void MenuBarBuilder::Fill(QMenu* menu) {
    const auto found = unfilled_.find(menu);
    if (found == unfilled_.end()) {
        return;
    }
    const MenuNode& node = *found->second;
    // Erased before the loop because MakeMenu inserts into the same map, which can rehash and
    // invalidate the iterator. The node reference stays good, as it refers to the tree and not to
    // the map.
    unfilled_.erase(found);
    for (const MenuNode& child : node.children) {
        switch (child.kind) {
            case MenuNode::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuNode::Kind::Item:
                menu->addAction(MakeItem(child, menu));
                break;
            case MenuNode::Kind::Popup:
                MakeMenu(menu->addMenu(QString::fromStdString(child.text)), child, false);
                break;
        }
    }
}

// Goes through the tree rather than the actions, so marks in submenus not yet filled are recorded
// too.
void RecordResourceChecks(const std::vector<MenuNode>& menu, CommandActions& actions) {
    for (const MenuNode& node : menu) {
        if (node.checked) {
            actions.SetChecked(node.commandId, true);
        }
        RecordResourceChecks(node.children, actions);
    }
}

}  // namespace keytrig::app
