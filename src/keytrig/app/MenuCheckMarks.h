#pragma once

#include "keytrig/resources/CommandIds.h"

namespace keytrig::app {

// The check marks of the menu items, addressed by command id.
class MenuCheckMarks {
  public:
    virtual ~MenuCheckMarks() = default;
    virtual void SetChecked(int commandId, bool checked) = 0;
    virtual bool IsChecked(int commandId) const = 0;
};

// Removes the check mark from every item of the group, then ticks `commandId` (when it
// lies in the group).
inline void CheckOnly(MenuCheckMarks& marks, resources::CommandRange group, int commandId) {
    for (int id = group.first; id <= group.last; ++id) {
        marks.SetChecked(id, id == commandId);
    }
}

}  // namespace keytrig::app
