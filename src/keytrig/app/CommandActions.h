#pragma once

#include <unordered_map>

#include "keytrig/app/MenuCheckMarks.h"

class QAction;

namespace keytrig::app {

// The menu actions by command id, and the check mark of every item, also of items whose
// submenu has not been built yet: an action takes its mark from here when it is made.
class CommandActions final : public MenuCheckMarks {
  public:
    void Add(int commandId, QAction* action);
    QAction* Find(int commandId) const;  // nullptr when no item with the id is built
    // Forgets the item and its check mark (a device item before a rescan).
    void Remove(int commandId);

    void SetChecked(int commandId, bool checked) override;
    bool IsChecked(int commandId) const override;

  private:
    std::unordered_map<int, QAction*> actions_;
    std::unordered_map<int, bool> checked_;
};

}  // namespace keytrig::app
