/*
 * Turns one placeholder action into a fixed row of recent-file items. The constructor adds the
 * remaining actions right after it and registers them, and Show later only changes their text,
 * enabling and visibility. Since items_ runs in id order, entry i of the list belongs to command
 * kRecentFileCommands.first + i.
 */
#include "keytrig/app/RecentFileMenu.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include "keytrig/app/CommandActions.h"
#include "keytrig/app/NativePath.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::app {

using namespace resources;

static_assert(kRecentFileCommands.Count() == RecentFileList::kSize);

RecentFileMenu::RecentFileMenu(QAction& placeholder, CommandActions& actions)
    : placeholderText_(placeholder.text()) {
    items_[0] = &placeholder;
    // The placeholder must have its menu as QObject parent, as MenuBarBuilder::MakeItem arranges;
    // the new items are inserted there.
    auto* menu = qobject_cast<QMenu*>(placeholder.parent());
    QAction* after = &placeholder;
    for (int i = 1; i < RecentFileList::kSize; ++i) {
        auto* item = new QAction(menu);
        item->setData(kRecentFileCommands.first + i);
        const QList<QAction*> all = menu->actions();
        const qsizetype next = all.indexOf(after) + 1;
        // insertAction puts the item before the given action, and a null one means the end of the
        // menu.
        menu->insertAction(next < all.size() ? all[next] : nullptr, item);
        actions.Add(kRecentFileCommands.first + i, item);
        items_[static_cast<std::size_t>(i)] = item;
        after = item;
    }
    Show({});
}

void RecentFileMenu::Show(const QStringList& files) {
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        QAction* item = items_[static_cast<std::size_t>(i)];
        const bool used = i < files.size();
        if (used) {
            QString name = DisplayPath(QDir::toNativeSeparators(files[i]));
            // A single "&" would mark a shortcut letter, so "a&b" is written "a&&b". The name is
            // filled in last, so a "%1" within it stays as it is.
            item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
                name.replace(QLatin1Char('&'), QLatin1String("&&"))));
        } else if (i == 0) {
            item->setText(placeholderText_);
        }
        item->setEnabled(used);
        // The first item stays visible with an empty list, disabled and with the placeholder text
        // back.
        item->setVisible(used || i == 0);
    }
}

}  // namespace keytrig::app
