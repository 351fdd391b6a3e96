#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "keytrig/app/RecentFileList.h"

class QAction;

namespace keytrig::app {

class CommandActions;

// The recent-file items of the File menu, ids 57616..57619, in place of the grayed
// "Recent File" placeholder: "&1 /path/a.preset", "&2 ..." while the list has entries, the
// placeholder while it is empty.
class RecentFileMenu {
  public:
    // placeholder: the item 57616 of the menu resource; the other items follow it.
    RecentFileMenu(QAction& placeholder, CommandActions& actions);

    void Show(const QStringList& files);

  private:
    std::array<QAction*, RecentFileList::kSize> items_{};
    QString placeholderText_;
};

}  // namespace keytrig::app
